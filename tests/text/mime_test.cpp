// Header values and bodies as the handheld shows them: encoded words, charsets, transfer
// encodings, format=flowed, multipart and HTML, and what happens to hostile input.
#include <gtest/gtest.h>

#include <string>

#include "nntp/body_filter.h"
#include "text/charset.h"
#include "text/mime.h"

namespace {

using zn::decodeBody;
using zn::decodeHeaderText;

// Windows-1252 bytes of the expected texts.
#define UE "\xFC"
// As a literal of its own the hex escape ends where it should: in "\xDFe" the e would count as one
// more hex digit. Neighbouring literals are joined by the compiler, so "Gr" UE SZ "e" is one
// string.
#define SZ "\xDF"
#define OE "\xF6"
#define EA "\xE9"

// Neighbouring words of one charset have to be joined as bytes before the charset is converted:
// "R3LD" ends in the first byte of a two-byte character and "vMOfZQ==" starts with its second. The
// blank between two encoded words goes, even when their charsets differ, while text between them
// stays. A word that cannot be decoded is shown as it came. Decoded control characters do not
// reach the display: NUL becomes a question mark, and CR, LF and tab become one blank each.
TEST(MimeHeader, Conversions) {
  struct Case {
    const char* name;
    std::string raw, shown;
  } cases[] = {
      {"UTF-8 B", "=?UTF-8?B?R3LDvMOfZQ==?=", "Gr" UE SZ "e"},
      {"UTF-8 Q", "=?utf-8?Q?Gr=C3=BC=C3=9Fe_aus_K=C3=B6ln?=", "Gr" UE SZ "e aus K" OE "ln"},
      {"ISO-8859-1 in From", "=?ISO-8859-1?Q?Andr=E9_Martin?= <andre@example.fr>",
       "Andr" EA " Martin <andre@example.fr>"},
      {"ISO-8859-15 euro", "=?iso-8859-15?q?Preis_10_=A4?=", "Preis 10 \x80"},
      {"Windows-1252", "=?windows-1252?Q?=93Zitat=94?=", "\x93Zitat\x94"},
      {"KOI8-R", "=?KOI8-R?B?8NLJ18XU?=", "Privet"},
      {"split encoded words", "=?UTF-8?B?R3LD?=\r\n =?UTF-8?B?vMOfZQ==?=", "Gr" UE SZ "e"},
      {"split by a tab", "=?UTF-8?Q?Gr=C3?=\t=?UTF-8?Q?=BC=C3=9Fe?=", "Gr" UE SZ "e"},
      {"beside plain words", "Re: =?UTF-8?Q?Caf=C3=A9?= au lait", "Re: Caf" EA " au lait"},
      {"words apart keep the text between", "=?UTF-8?Q?a?= b =?UTF-8?Q?c?=", "a b c"},
      {"two charsets side by side", "=?ISO-8859-1?Q?=E9?= =?UTF-8?Q?=C3=A9?=", EA EA},
      {"language suffix", "=?UTF-8*de?Q?Gr=C3=BC=C3=9Fe?=", "Gr" UE SZ "e"},
      {"raw UTF-8", "Gr\xC3\xBC\xC3\x9F" "e", "Gr" UE SZ "e"},
      {"transliterated", "=?UTF-8?Q?=C5=81=C3=B3d=C5=BA_=E2=80=93_=E2=82=AC5_=E4=B8=AD?=",
       "L\xF3" "dz \x96 \x80" "5 ?"},
      {"Greek and Cyrillic", "=?UTF-8?B?zpHOuM6uzr3OsSDQqdGD0LrQsA==?=", "Athina Shchuka"},
      {"malformed encoded word", "=?UTF-8?Q?Caf=C3=A?= x", "=?UTF-8?Q?Caf=C3=A?= x"},
      {"bad B text", "=?UTF-8?B?R3L*?=", "=?UTF-8?B?R3L*?="},
      {"unknown charset", "=?x-klingon?Q?abc?=", "=?x-klingon?Q?abc?="},
      {"undecodable UTF-8 in a word", "=?UTF-8?Q?Gr=FC=DFe?=", "=?UTF-8?Q?Gr=FC=DFe?="},
      {"invalid UTF-8 stays", "Gr\xFC\xDF" "e", "Gr\xFC\xDF" "e"},
      {"unterminated word", "=?UTF-8?Q?abc", "=?UTF-8?Q?abc"},
      {"plain ASCII", "Re: a plain subject", "Re: a plain subject"},
      {"decoded controls", "=?UTF-8?Q?a=00b=0D=0Ac=09d?=", "a?b  c d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string raw = c.raw;
    for (char& ch : raw)
      if (ch == '\r') ch = ' ';
    // The header block's fold, as the header value reader joins it.
    size_t fold = raw.find(" \n ");
    // Only the first fold is joined, which is enough for a table whose entries hold one at most:
    // "?= \n =?" becomes "?= =?". The entry split by a tab has no line feed and goes to the
    // decoder with its tab.
    if (fold != std::string::npos) raw.replace(fold, 3, " ");
    EXPECT_EQ(decodeHeaderText(raw), c.shown);
  }
}

// All three spellings must end as the same Windows-1252 bytes, so that decoded subjects can be
// compared with plain string equality.
TEST(MimeHeader, SubjectsThatDifferInEncodingOnlyAreEqual) {
  EXPECT_EQ(decodeHeaderText("Re: =?UTF-8?B?R3LDvMOfZSBhdXMgS8O2bG4=?="),
            decodeHeaderText("Re: =?ISO-8859-1?Q?Gr=FC=DFe_aus_K=F6ln?="));
  EXPECT_EQ(decodeHeaderText("=?UTF-8?Q?Gr=C3=BC=C3=9Fe?="), decodeHeaderText("Gr\xC3\xBC\xC3\x9F" "e"));
}

TEST(MimeHeader, HostileInputStaysRaw) {
  // The word is well formed apart from its charset name of 10 KiB; it has to come back whole, with
  // the text behind it.
  std::string longName = "=?" + std::string(10 * 1024, 'u') + "?Q?abc?= end";
  EXPECT_EQ(decodeHeaderText(longName), longName);

  std::string many, expected;
  // Each word is followed by a blank. The blanks between words vanish, but the last one has no
  // word behind it and stays, which is the single blank at the end of the expected text.
  for (int i = 0; i < 100000; ++i) many += "=?UTF-8?Q?=C3=A9?= ";
  EXPECT_EQ(decodeHeaderText(many), std::string(100000, '\xE9') + " ");

  // Beginnings of encoded words without an end, many times over.
  std::string open;
  // The text holds 20000 openings and not one "?=". A decoder that searched from each opening to
  // the end of the text would do work that grows with the square of their number.
  for (int i = 0; i < 20000; ++i) open += "=?utf-8?q?x";
  EXPECT_EQ(decodeHeaderText(open), open);

  // Beginnings cut at each stage, an encoding letter that is neither B nor Q, a UTF-8 sequence cut
  // short and a surrogate written as UTF-8, which is invalid.
  for (const char* raw : {"=?", "=?=", "=?UTF-8?", "=?UTF-8?Q?", "=?UTF-8?Q?=", "=?UTF-8?Q?=C",
                          "=?UTF-8?X?abc?=", "\xF0\x9F", "\xED\xA0\x80", "=?UTF-8?B?QQ?=?="}) {
    SCOPED_TRACE(raw);
    // The last entry is the exception to staying raw: its word ends at the first "?=", the
    // unpadded QQ decodes to A, and the second "?=" is left as plain text. The std::string on one
    // side makes this a comparison of contents, not of pointers.
    EXPECT_EQ(decodeHeaderText(raw), raw == std::string("=?UTF-8?B?QQ?=?=") ? "A?=" : raw);
  }
  EXPECT_EQ(decodeHeaderText("x =?UTF-8?Q?" "?= y"), "x  y");  // a well-formed empty word
}

std::string blanked(std::string s) {
  // One character replaces one character, so the length of a body is still what the wire brought;
  // expectShown relies on that for its size check.
  for (char& c : s)
    if (c == '\r') c = ' ';
  return s;
}

// The body as the connection gives it: without the terminating line, CRs as blanks.
std::string received(const std::string& wire) { return blanked(wire); }

// The notice in the form it has inside a received body. The tables use it as expected output and
// also as input, for bodies that already end in a notice when they reach the decoder.
std::string notice() { return blanked(zn::kAttachmentNotice); }

// A body with its header fields as the wire brings them, and what the handheld shows.
struct BodyCase {
  const char* name;
  // head must be empty or consist of whole lines ending in CRLF, because expectShown puts a
  // Subject line right behind it. body has no terminating dot line.
  std::string head, body;
  // Changes how an incomplete end is read: "abc=4" stays as it is in a whole body, but loses its
  // unfinished escape in a body that was cut off.
  bool cutOff;
  std::string shown;
};

// Taking the array by reference lets the compiler deduce N, so a table can grow without a count to
// keep in step.
template <size_t N>
void expectShown(const BodyCase (&cases)[N]) {
  for (const BodyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Completes the fields to a block as HEAD gives it: one more field, the empty line and the dot
    // line, with CRs as blanks.
    std::string head = blanked(c.head + "Subject: x\r\n\r\n.\r\n");
    std::string body = received(c.body);
    std::string shown = decodeBody(head, body, c.cutOff);
    EXPECT_EQ(shown, c.shown);
    // Holds for every entry, not just for the case written for it: decoded text may not outgrow
    // the body that arrived. An entry that expects a notice therefore needs a body long enough to
    // make room for it, such as the 600 letters of the application body.
    EXPECT_LE(shown.size(), body.size());
  }
}

// Damage is handled by where it sits. A bad quoted-printable escape inside the text is kept
// literally, while one bad letter in base64 leaves the whole body undecoded. When the body was cut
// off, an unfinished base64 group is dropped, so the final "ZW" adds nothing after "Zw", and so is
// half a character: "R3LD" gives "Gr" without the lone lead byte.
TEST(MimeBody, Conversions) {
  const std::string qpUtf8 =
      "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: quoted-printable\r\n";
  const std::string b64Utf8 =
      "Content-Type: text/plain; charset=\"utf-8\"\r\nContent-Transfer-Encoding: base64\r\n";
  // The header is folded and the boundary itself contains equals signs and hyphens, so the field
  // has to be unfolded before its parameters are read, and the value taken as quoted.
  const std::string alternative =
      "Content-Type: multipart/alternative;\r\n boundary=\"=-=b0=-=\"\r\nMIME-Version: 1.0\r\n";
  // In flowed text a line that ends in a blank runs on into the next, and the quote mark of the
  // joined line goes: "> zitiert " and "> weiter" become one line. The signature separator "-- "
  // ends in a blank too but keeps its own line. With delsp=yes the blank at the joint goes as
  // well, giving "zusammen". From HTML, style and script contents are left out, and a link's
  // target follows its text in square brackets.
  const BodyCase cases[] = {
      {"QP soft line break", qpUtf8,
       "Gr=C3=BC=C3=9Fe, ein langer Satz, der =\r\numgebrochen wurde.\r\nZweite Zeile", false,
       "Gr" UE SZ "e, ein langer Satz, der umgebrochen wurde. \nZweite Zeile"},
      {"QP escape at the very end, whole", qpUtf8, "abc=4", false, "abc=4"},
      {"QP escape at the very end, cut off", qpUtf8, "abc=4", true, "abc"},
      {"QP lone = at the end", qpUtf8, "abc=", false, "abc"},
      {"QP bad escape kept", qpUtf8, "100=ZZ", false, "100=ZZ"},
      {"QP NUL and CR", qpUtf8, "a=00b=0Dc", false, "a?b c"},
      {"base64 whole", b64Utf8, "R3LDvMOfZSBhdXMgS8O2bG4NClp3ZWl0ZSBaZWlsZQ0K", false,
       "Gr" UE SZ "e aus K" OE "ln \nZweite Zeile"},
      {"base64 cut mid-group", b64Utf8, "R3LDvMOfZSBhdXMgS8O2bG4NClp3ZW", true,
       "Gr" UE SZ "e aus K" OE "ln \nZw"},
      {"base64 cut in a character", b64Utf8, "R3LD", true, "Gr"},
      {"bad base64 stays", b64Utf8, "R3LD*vMOf\r\nZQ==", false, "R3LD*vMOf \nZQ=="},
      {"8bit ISO-8859-1", "Content-Type: text/plain; charset=iso-8859-1\r\n",
       "Andr\xE9 schreibt\r\nzwei Zeilen", false, "Andr" EA " schreibt \nzwei Zeilen"},
      {"8bit ISO-8859-15", "Content-Type: text/plain; charset=ISO-8859-15\r\n", "10 \xA4", false,
       "10 \x80"},
      {"8bit Windows-1252", "Content-Type: text/plain; charset=windows-1252\r\n",
       "\x84Zitat\x93 \x80", false, "\x84Zitat\x93 \x80"},
      {"8bit KOI8-R", "Content-Type: text/plain; charset=koi8-r\r\n", "\xF0\xD2\xC9\xD7\xC5\xD4",
       false, "Privet"},
      {"undeclared UTF-8", "", "Gr\xC3\xBC\xC3\x9F" "e", false, "Gr" UE SZ "e"},
      {"undeclared Latin-1 stays", "", "Gr\xFC\xDF" "e", false, "Gr\xFC\xDF" "e"},
      {"unknown charset keeps its bytes", "Content-Type: text/plain; charset=x-unknown\r\n",
       "Gr\xC3\xBC" "e", false, "Gr\xC3\xBC" "e"},
      {"invalid UTF-8 bytes kept", "Content-Type: text/plain; charset=utf-8\r\n",
       "caf\xE9 \xC3\xA9", false, "caf" EA " " EA},
      {"format=flowed",
       "Content-Type: text/plain; charset=UTF-8; format=flowed\r\n"
       "Content-Transfer-Encoding: 8bit\r\n",
       "Dies ist ein \r\nflie\xC3\x9F" "ender Absatz.\r\n> zitiert \r\n> weiter\r\n \r\n-- \r\nSig",
       false, "Dies ist ein flie" SZ "ender Absatz. \n> zitiert weiter \n \n--  \nSig"},
      {"format=flowed delsp", "Content-Type: text/plain; format=flowed; delsp=yes\r\n",
       "zusam \r\nmen", false, "zusammen"},
      {"multipart/alternative", alternative,
       "This is a multi-part message in MIME format.\r\n\r\n--=-=b0=-=\r\n"
       "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n"
       "\r\nGr=C3=BC=C3=9Fe\r\n--=-=b0=-=\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
       "<p>Gr&uuml;&szlig;e</p>\r\n--=-=b0=-=--\r\n",
       false, "Gr" UE SZ "e"},
      {"multipart/mixed with an attachment",
       "Content-Type: multipart/mixed; boundary=xyz\r\n",
       "--xyz\r\nContent-Type: multipart/alternative; boundary=inner\r\n\r\n--inner\r\n"
       "Content-Type: text/plain; charset=iso-8859-1\r\n\r\nOl\xE9\r\n--inner--\r\n--xyz\r\n"
       "Content-Type: application/pdf\r\nContent-Transfer-Encoding: base64\r\n\r\n"
       "JVBERi0xLjQK\r\n--xyz--",
       false, "Ol" EA + notice()},
      {"HTML only",
       "Content-Type: text/html; charset=utf-8\r\n",
       "<html><head><style>p {color: red}</style><script>alert(1)</script></head><body>"
       "<p>Gr&uuml;&szlig;e &amp; <b>mehr</b></p><p>Siehe <a href=\"http://example.org/x?a=1&amp;b=2\">"
       "hier</a>.<br>Zeile&nbsp;2 &#8364; &#x41;</p></body></html>",
       false,
       "Gr" UE SZ "e & mehr \n \nSiehe hier [http://example.org/x?a=1&b=2]. \nZeile\xA0" "2 \x80 A"},
      {"application body", "Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n",
       std::string(600, 'A'), false, notice()},
      {"yEnc in a whole body", "", "Hier ist es:\r\n=ybegin line=128 size=4 name=a.bin\r\n\x2a\x2b\r\n=yend size=4",
       false, "Hier ist es:" + notice()},
      {"plain ASCII untouched", "", "Hello  \r\nworld=3D =?x?= \r\n", false,
       "Hello   \nworld=3D =?x?=  \n"},
  };
  expectShown(cases);
}

// Files in a body and the kinds of multipart, whole and cut off: what the handheld shows.
TEST(MimeBody, FilesAndMultipartKinds) {
  // A full uuencode line: the leading M gives the length, 77 - 32 = 45 bytes, and 60 characters
  // carry them. The recogniser needs such lines behind "begin", which is why the prose cases with
  // a begin line stay text.
  const std::string uu = "M+2XO,#$R,S0U-C<X.3H[/#T^/T!!0D-$149'2$E*2TQ-3D]045)35%565UA9\r\n";
  // Two full lines, a short one, the zero-length line "`" and "end". The second file of the
  // two-files case has no "`" line and still counts as a file.
  const std::string file = "begin 644 data.bin\r\n" + uu + uu + "#8V%T\r\n`\r\nend\r\n";
  const std::string alternative = "Content-Type: multipart/alternative; boundary=\"alt\"\r\n";
  // The line's trailing blank is written as "=20", so the two lines only flow together if
  // quoted-printable is undone before the flowed lines are joined. The CRLF in front of the next
  // delimiter belongs to the delimiter, so the text ends at "Text." without a line break.
  const std::string plainPart =
      "--alt\r\nContent-Type: text/plain; charset=UTF-8; format=flowed\r\n"
      "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
      "Gr=C3=BC=C3=9Fe aus K=C3=B6ln, ein l=C3=A4ngerer=20\r\nText.\r\n";
  const std::string htmlPart =
      "--alt\r\nContent-Type: text/html; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
      "<html><body><p>Gr\xC3\xBC\xC3\x9F" "e aus <b>K\xC3\xB6ln</b></p></body></html>\r\n";
  const std::string mixed = "Content-Type: multipart/mixed; boundary=mix\r\n";
  // Text before the first delimiter is not shown. If the body is cut before a delimiter is
  // complete, nothing but the notice is left to show.
  const std::string preamble = "This is a multi-part message in MIME format.\r\n";
  const std::string picture = "--mix\r\nContent-Type: image/jpeg; name=\"bild.jpg\"\r\n"
                              "Content-Transfer-Encoding: base64\r\n\r\n/9j/4AAQSkZJRgABAQEASABIAAD\r\n";
  // Of alternatives one is shown, the plain text before the HTML; in mixed and related bodies text
  // parts are shown in order and each file gives way to a notice; a signature disappears without
  // one. A cut multipart ends in a notice. Taking 20 characters off plainPart leaves "l=C3=",
  // whose broken escape and half character both go, so the text ends in "l". The cut at 90 falls 8
  // characters into the HTML page, and the one at 60 inside the picture's header lines.
  const BodyCase cases[] = {
      {"uuencode whole, text before and after", "",
       "Before the file.\r\n" + file + "After the file.", false,
       "Before the file." + notice() + "After the file."},
      {"uuencode ending the body, mode 600", "", "Before the file.\r\n\r\nbegin 600 data.bin\r\n" +
       uu + "`\r\nend\r\n", false, "Before the file." + notice()},
      {"uuencode cut off in its lines", "", "Before the file.\r\nbegin 644 data.bin\r\n" + uu +
       uu.substr(0, 30), true, "Before the file." + notice()},
      {"uuencode cut off without its end line, in a QP body",
       "Content-Type: text/plain; charset=iso-8859-1\r\nContent-Transfer-Encoding: quoted-printable\r\n",
       "Gr=FC=DFe:\r\nbegin 0755 run.sh\r\n#8V%T\r\n#8V%T\r\n#8V%T\r\n#8V%", true, "Gr" UE SZ "e:" + notice()},
      {"uuencode cut off at its marker", "",
       "Before the file." + notice(), true, "Before the file." + notice()},
      {"begin 644 in prose stays", "",
       "Type this:\r\nbegin 644 notes.txt\r\nand the shell answers.\r\nbegin 644\r\nM\r\n", false,
       "Type this: \nbegin 644 notes.txt \nand the shell answers. \nbegin 644 \nM \n"},
      {"two files, one notice each", "",
       "Two files:\r\n" + file + "and\r\n\r\nbegin 0600 cat.txt\r\n#8V%T\r\nend\r\n", false,
       "Two files:" + notice() + "and" + notice()},
      {"alternative with text/plain", alternative,
       preamble + "\r\n" + plainPart + htmlPart + "--alt--\r\n", false,
       "Gr" UE SZ "e aus K" OE "ln, ein l\xE4ngerer Text."},
      {"alternative without text/plain", alternative,
       preamble + htmlPart + "--alt\r\nContent-Type: text/enriched\r\n\r\n<bold>x</bold>\r\n--alt--",
       false, "Gr" UE SZ "e aus K" OE "ln"},
      {"mixed: text and a picture", mixed,
       preamble + "--mix\r\nContent-Type: text/plain\r\n\r\nSee the picture:\r\n\r\n" + picture +
       "--mix--\r\n", false, "See the picture:" + notice()},
      {"mixed: two text parts and a text file between them", mixed,
       "--mix\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\nFirst.\r\n\r\n"
       "--mix\r\nContent-Type: text/plain\r\nContent-Disposition: attachment; filename=notes.txt\r\n"
       "\r\nnotes\r\n--mix\r\nContent-Type: text/html\r\n\r\n<p>Second &amp; last</p>\r\n"
       "--mix\r\n\r\nThird, untyped.\r\n--mix--\r\n", false,
       "First." + notice() + "Second & last \n \nThird, untyped."},
      {"signed: the signature left out", "Content-Type: multipart/signed; micalg=pgp-sha256;\r\n"
       " protocol=\"application/pgp-signature\"; boundary=\"sig\"\r\n",
       "This is an OpenPGP/MIME signed message (RFC 4880 and 3156)\r\n--sig\r\n"
       "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
       "Signiert: Gr=C3=BC=C3=9Fe\r\n--sig\r\nContent-Type: application/pgp-signature; name=\"sig.asc\"\r\n"
       "\r\n-----BEGIN PGP SIGNATURE-----\r\niHUEARYIAB0WIQ\r\n-----END PGP SIGNATURE-----\r\n--sig--\r\n",
       false, "Signiert: Gr" UE SZ "e"},
      {"related: the page and its picture", "Content-Type: multipart/related; boundary=rel; type=text/html\r\n",
       "--rel\r\nContent-Type: text/html; charset=iso-8859-1\r\n\r\n<p>Ol\xE9 <img src=\"cid:p1\"></p>\r\n"
       "--rel\r\nContent-Type: image/png\r\nContent-ID: <p1>\r\n\r\niVBORw0KGgo=\r\n--rel--\r\n",
       false, "Ol" EA + notice()},
      {"alternative cut inside its text part", alternative,
       preamble + "\r\n" + plainPart.substr(0, plainPart.size() - 20), true,
       "Gr" UE SZ "e aus K" OE "ln, ein l" + notice()},
      {"alternative cut inside its HTML part", alternative,
       preamble + "\r\n" + plainPart + htmlPart.substr(0, 90), true,
       "Gr" UE SZ "e aus K" OE "ln, ein l\xE4ngerer Text." + notice()},
      {"mixed cut inside its picture", "Content-Type: multipart/mixed; boundary=\"mix\"\r\n",
       preamble + "--mix\r\nContent-Type: multipart/alternative; boundary=alt\r\n\r\n" + plainPart +
       htmlPart + "--alt--\r\n\r\n" + picture.substr(0, 60), true,
       "Gr" UE SZ "e aus K" OE "ln, ein l\xE4ngerer Text." + notice()},
      {"multipart cut in its preamble", mixed, preamble + "--mi", true,
       notice()},
  };
  expectShown(cases);
}

// True needs both a multipart type and a boundary, and both in the Content-Type field itself. Case
// does not matter, and the boundary may stand on a folded line. Without a boundary the parts
// cannot be told apart, so that body does not count as multipart.
TEST(MimeBody, MultipartBodiesByTheirHeader) {
  EXPECT_TRUE(zn::multipartBody("Content-Type: Multipart/Alternative; boundary=\"b\" \n"));
  EXPECT_TRUE(zn::multipartBody("content-type: multipart/signed; protocol=x;\n boundary=s \n"));
  EXPECT_FALSE(zn::multipartBody("Content-Type: multipart/mixed \n"));
  EXPECT_FALSE(zn::multipartBody("Content-Type: text/plain; boundary=b \n"));
  EXPECT_FALSE(zn::multipartBody("Subject: multipart/mixed; boundary=b \n"));
}

TEST(MimeBody, LongBase64RunGivesWayToTheNotice) {
  std::string body = "Das Bild:\r\n\r\n";
  // 40 lines of 76 letters, with no header that declares base64, so the run has to be recognised
  // by its look alone. The notice takes the place of everything from the run to the end: the
  // closing "Gruss" is not shown either.
  for (int i = 0; i < 40; ++i) body += std::string(76, 'Q') + "\r\n";
  body += "Gruss";
  EXPECT_EQ(decodeBody("Subject: x \n", blanked(body), false), "Das Bild:" + notice());
}

TEST(MimeBody, CutOffAtAnAttachmentKeepsTheNotice) {
  const std::string head = blanked("Content-Type: text/plain; charset=utf-8\r\n"
                                   "Content-Transfer-Encoding: quoted-printable\r\n\r\n.\r\n");
  // The body was already cut at the attachment and carries its notice. Decoding must turn the
  // escapes before it into text, let the notice through unchanged and not add a second one. The
  // unfinished "-----BEGIN" stays as text.
  std::string body = blanked("Gr=C3=BC=C3=9Fe\r\n-----BEGIN") + notice();
  EXPECT_EQ(decodeBody(head, body, true), "Gr" UE SZ "e \n-----BEGIN" + notice());
}

TEST(MimeBody, NeverLongerThanWhatArrived) {
  // Each KOI8-R letter "shch" becomes four letters: the body stays within what arrived.
  const std::string head = blanked("Content-Type: text/plain; charset=koi8-r\r\n\r\n.\r\n");
  // 500 bytes would become 2000 letters; the result is cut to 500, which is 125 times "Shch".
  std::string body(500, '\xFD');
  std::string shown = decodeBody(head, body, false);
  EXPECT_EQ(shown.size(), body.size());
  EXPECT_EQ(shown.substr(0, 8), "ShchShch");
  // A notice that would not fit leaves the short body as it came.
  EXPECT_EQ(decodeBody(blanked("Content-Type: image/png\r\n\r\n.\r\n"), "iVBO", false), "iVBO");
}

TEST(MimeDecoders, Pieces) {
  // The flag tells whether the text is complete. If so, a last group without padding still counts
  // and "QUI" gives "AB"; if not, the group may have lost letters and is dropped. Line feeds are
  // skipped. A single left-over letter holds only 6 bits, less than a byte, so it fails, as does
  // text behind the padding.
  EXPECT_EQ(zn::decodeBase64Text("QUJD\nREVG", true), "ABCDEF");
  EXPECT_EQ(zn::decodeBase64Text("QUI", true), "AB");
  EXPECT_EQ(zn::decodeBase64Text("QUI", false), "");
  EXPECT_FALSE(zn::decodeBase64Text("Q", true));
  EXPECT_FALSE(zn::decodeBase64Text("QQ==QUJD", true));
  // Unclosed markup must not stop the converter: an element without its end tag keeps its text, a
  // tag without ">" swallows the rest, and so does a script without an end.
  EXPECT_EQ(zn::htmlToText("<a href=x>unclosed"), "unclosed");
  EXPECT_EQ(zn::htmlToText("a<b"), "a");
  EXPECT_EQ(zn::htmlToText("<script>never ends"), "");
  // Character number 0 becomes a question mark. A number beyond Unicode, an unknown name and a
  // bare ampersand stay as written.
  EXPECT_EQ(zn::htmlToText("&#0; &#99999999; &bogus; &"), "? &#99999999; &bogus; &");
}

TEST(Charsets, TableOfNames) {
  for (const char* name : {"UTF-8", "utf8", "US-ASCII", "iso-8859-1", "ISO-8859-2", "iso-8859-10",
                           "ISO-8859-16", "windows-1250", "Windows-1258", "KOI8-R", "koi8-u",
                           "Shift_JIS", "EUC-JP", "ISO-2022-JP", "GB2312", "Big5", "EUC-KR",
                           "latin1", "cp1252"})
    EXPECT_TRUE(zn::findCharset(name)) << name;
  // The ISO 8859 series has no part 12, so a lookup that merely accepted any number after the
  // prefix would fail here.
  EXPECT_FALSE(zn::findCharset("iso-8859-12"));
  EXPECT_FALSE(zn::findCharset(""));
}

TEST(Charsets, OurTablesAgreeWithThePlatform) {
  // Where our own table stands in for a missing code page, or a character the platform's
  // code page lacks, it gives what the platform gives for every character both know.
  for (const char* name : {"iso-8859-2", "iso-8859-5", "iso-8859-7", "iso-8859-13",
                           "iso-8859-15", "windows-1250", "windows-1251", "koi8-r"}) {
    SCOPED_TRACE(name);
    const zn::Charset* cs = zn::findCharset(name);
    // upper is indexed with the byte minus 0x80, so it is read only for bytes from 0x80 up. The
    // check ends the test before a null pointer is used.
    ASSERT_TRUE(cs && cs->upper);
    // Counts the bytes that both sides know. Of the 96 from 0xA0 to 0xFF more than 80 must get
    // this far; otherwise a platform without the code page would skip every byte and the test
    // would pass without comparing anything.
    int agreed = 0;
    for (int b = 0xA0; b < 0x100; ++b) {
      // A zero entry means that the table has no character for this byte.
      if (cs->upper[b - 0x80] == 0) continue;
      std::u32string wide;
      zn::SeamResult r = zn::platformToUnicode(*cs, std::string(1, char(b)), wide);
      if (r != zn::SeamResult::Ok) continue;  // the table stands in for it
      ASSERT_EQ(wide.size(), 1u) << b;
      // Windows' ISO-8859-7 keeps the 1987 modifier letters where the quotes are now.
      bool older = std::string(name) == "iso-8859-7" &&
                   ((b == 0xA1 && wide[0] == 0x02BD) || (b == 0xA2 && wide[0] == 0x02BC));
      // The two older letters are left out of the comparison but still counted, since the platform
      // did convert them.
      if (!older) {
        EXPECT_EQ(uint32_t(wide[0]), cs->upper[b - 0x80]) << b;
      }
      ++agreed;
    }
    // Windows and glibc both have these code pages (under Wine too).
    EXPECT_GT(agreed, 80);
  }
  // The euro sign of today's ISO-8859-7, which Windows' code page lacks.
  std::string out;
  ASSERT_TRUE(zn::appendAs1252(*zn::findCharset("iso-8859-7"), "\xA4 \xE1", out, zn::Lenient::No));
  // The euro sign has a place in Windows-1252, at 0x80; the Greek alpha has none and is written as
  // a Latin a.
  EXPECT_EQ(out, "\x80 a");
}

TEST(Charsets, CjkBecomesQuestionMarks) {
  // Each through the platform, or without it where it lacks the code page (Wine lacks
  // ISO-2022-JP, ISO-2022-KR and GB 18030).
  struct Case {
    const char* charset;
    std::string text;
  } cases[] = {
      {"shift_jis", "\x93\xFA\x96\x7B abc"},
      {"euc-jp", "\xC6\xFC\xCB\xDC abc"},
      {"iso-2022-jp", "\x1B$BF|K\\\x1B(B abc"},
      {"gb2312", "\xD6\xD0\xCE\xC4 abc"},
      {"gb18030", "\xD6\xD0\xCE\xC4 abc"},
      {"big5", "\xA4\xA4\xA4\xE5 abc"},
      {"euc-kr", "\xC7\xD1\xB1\xB9 abc"},
      {"iso-2022-kr", "\x1B$)C\x0EGQ19\x0F abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.charset);
    std::string out;
    ASSERT_TRUE(zn::appendAs1252(*zn::findCharset(c.charset), c.text, out, zn::Lenient::No));
    // One question mark stands for one character, not for one byte: the four bytes of the
    // Shift_JIS text give two. The escape and shift sequences of the ISO-2022 charsets leave no
    // trace.
    EXPECT_EQ(out, "?? abc");
  }
  // Where the platform lacks them (natively: iconv not asked).
  for (const Case& c : {cases[2], cases[4], cases[7]}) {
    SCOPED_TRACE(std::string(c.charset) + " without the platform");
    // A copy, so that clearing iconvName does not change the entry that findCharset hands to
    // everyone else. The three cases are picked by their index, so the order of the table above
    // matters.
    zn::Charset without = *zn::findCharset(c.charset);
    without.iconvName = nullptr;
    std::string out;
    ASSERT_TRUE(zn::appendAs1252(without, c.text, out, zn::Lenient::No));
    EXPECT_EQ(out, "?? abc");
  }
  std::string out;
  zn::Charset jis = *zn::findCharset("iso-2022-jp");
  jis.iconvName = nullptr;
  // An escape sequence that names no known character set fails under strict conversion instead of
  // passing its bytes on as text.
  EXPECT_FALSE(zn::appendAs1252(jis, "\x1B$Zbad", out, zn::Lenient::No));
  // The escape announces two-byte characters and only one byte follows. Lenient conversion accepts
  // that and writes one question mark for the half character.
  EXPECT_TRUE(zn::appendAs1252(jis, "\x1B$B!", out, zn::Lenient::Yes));  // half a character
  EXPECT_EQ(out, "?");
  // The same charset by way of a header: the word's bytes include the escape sequences, and the
  // plain text behind the word is kept with its blank.
  EXPECT_EQ(decodeHeaderText("=?ISO-2022-JP?B?GyRCRnxLXBsoQg==?= x"), "?? x");
}

}  // namespace
