// Every MIME decoder, chosen by the first input byte: header values with encoded words,
// base64, quoted-printable, format=flowed, HTML, whole bodies with their header block,
// bodies under one of the multipart kinds (the input is the body, the second byte picks
// the kind, whether it was cut off and whether a notice ends it), and the charsets.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "text/charset.h"
#include "text/mime.h"

namespace {

const char* const kCharsets[] = {"utf-8",       "us-ascii",    "iso-8859-1", "iso-8859-2",
                                 "iso-8859-10", "iso-8859-16", "koi8-r",     "koi8-u",
                                 "windows-1251", "windows-1258", "shift_jis", "iso-2022-jp",
                                 "gb18030",     "big5",        "euc-kr",     "euc-jp"};

// Multipart header blocks with the boundary "b", and simple ones, as fetchHeaders gives them.
const char* const kHeads[] = {
    "Content-Type: multipart/alternative; boundary=b \n",
    "Content-Type: multipart/mixed; boundary=\"b\" \n",
    "Content-Type: multipart/related; boundary=b; type=text/html \n",
    "Content-Type: multipart/signed; protocol=\"application/pgp-signature\"; boundary=b \n",
    "Content-Type: multipart/report; boundary=b \n",
    "Content-Type: text/plain; charset=utf-8 \nContent-Transfer-Encoding: quoted-printable \n",
    "Content-Type: text/plain; charset=iso-8859-1 \nContent-Transfer-Encoding: base64 \n",
    "Subject: no MIME \n",
};

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t which = data[0], option = data[1];
  const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);
  const bool whole = option & 1;
  switch (which % 8) {
    case 0:
      zn::decodeHeaderText(text);
      break;
    case 1: {
      std::optional<std::string> out = zn::decodeBase64Text(text, whole);
      check(!out || out->size() <= text.size());
      break;
    }
    case 2:
      check(zn::decodeQuotedPrintable(text, whole).size() <= text.size());
      break;
    case 3:
      check(zn::joinFlowed(text, whole).size() <= text.size() * 2 + 1);
      break;
    case 4:
      check(zn::htmlToText(text).size() <= text.size());
      break;
    case 5: {
      // A header block and a body as the connection gives them: CRs as blanks.
      size_t split = text.find("\n\n");
      std::string head = split == std::string::npos ? text : text.substr(0, split + 1);
      std::string body = split == std::string::npos ? std::string() : text.substr(split + 2);
      for (char& c : body)
        if (c == '\r') c = ' ';
      std::string out = zn::decodeBody(head, body, !whole);
      check(out.size() <= body.size());
      check(out.find('\r') == std::string::npos);
      break;
    }
    case 6: {
      std::string body = text;
      for (char& c : body)
        if (c == '\r') c = ' ';
      const bool cutOff = option & 2;
      if (cutOff && (option & 4)) {
        for (const char* c = zn::kAttachmentNotice; *c; ++c) body += *c == '\r' ? ' ' : *c;
      }
      const std::string head = kHeads[(option >> 3) % 8];
      std::string out = zn::decodeBody(head, body, cutOff);
      check(out.size() <= body.size());
      check(out.find('\r') == std::string::npos);
      break;
    }
    default: {
      const zn::Charset* cs = zn::findCharset(kCharsets[option % 16]);
      check(cs != nullptr);
      // Also as where the platform lacks the code page: our tables and decoders.
      zn::Charset without = *cs;
      without.iconvName = nullptr;
      std::string out;
      zn::appendAs1252((option & 0x20) ? without : *cs, text, out,
                       (option & 0x10) ? zn::Lenient::Yes : zn::Lenient::No);
      break;
    }
  }
  return 0;
}
