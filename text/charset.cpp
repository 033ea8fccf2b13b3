// Character sets to Windows-1252: UTF-8 and Latin-1 here, the rest through the platform
// seam, with our own tables where a code page may be missing; transliteration of what
// Windows-1252 lacks is ours too, so that every build gives the same bytes.
#include "text/charset.h"

#include <algorithm>
#include <cstring>

#include "lib/base/ascii.h"

namespace zn {

namespace {

// Turns text in a declared charset into Windows-1252 bytes. findCharset maps a MIME name or alias
// to an entry of a fixed table, and appendAs1252 picks a path from that entry: ASCII, Latin-1 and
// Windows-1252 text is copied, UTF-8 is decoded here, and the rest goes to platformToUnicode, with
// the ISO-2022 reader or a table of upper bytes as fallback. Characters decoded from UTF-8, by the
// platform or through a table meet in appendCodePoint, which picks the byte or replacement text. A
// strict call that fails leaves the caller's string as it was.
struct Transliteration {
  // The sort key: appendCodePoint searches by halving, so the entries must ascend by it.
  uint16_t codePoint;
  const char* text;
};

#include "text/charset_tables.inc"

constexpr uint32_t kUtf8 = 65001, kAscii = 20127, kLatin1 = 28591, kCp1252 = 1252;

// Callers get pointers into this array, so it must stay static. A code page of 0 makes the Windows
// seam report Unavailable, which leads to the table in the last column; the multibyte charsets
// have no such table.
const Charset kCharsets[] = {
    {"utf-8", kUtf8, "UTF-8", nullptr},
    {"us-ascii", kAscii, "ASCII", nullptr},
    {"iso-8859-1", kLatin1, "ISO-8859-1", nullptr},
    {"windows-1252", kCp1252, "CP1252", nullptr},
    {"iso-8859-2", 28592, "ISO-8859-2", kIso88592},
    {"iso-8859-3", 28593, "ISO-8859-3", kIso88593},
    {"iso-8859-4", 28594, "ISO-8859-4", kIso88594},
    {"iso-8859-5", 28595, "ISO-8859-5", kIso88595},
    {"iso-8859-6", 28596, "ISO-8859-6", kIso88596},
    {"iso-8859-7", 28597, "ISO-8859-7", kIso88597},
    {"iso-8859-8", 28598, "ISO-8859-8", kIso88598},
    {"iso-8859-9", 28599, "ISO-8859-9", kIso88599},
    {"iso-8859-10", 0, "ISO-8859-10", kIso885910},
    {"iso-8859-11", 874, "ISO-8859-11", kIso885911},
    {"iso-8859-13", 28603, "ISO-8859-13", kIso885913},
    {"iso-8859-14", 0, "ISO-8859-14", kIso885914},
    {"iso-8859-15", 28605, "ISO-8859-15", kIso885915},
    {"iso-8859-16", 0, "ISO-8859-16", kIso885916},
    {"windows-1250", 1250, "CP1250", kCp1250},
    {"windows-1251", 1251, "CP1251", kCp1251},
    {"windows-1253", 1253, "CP1253", kCp1253},
    {"windows-1254", 1254, "CP1254", kCp1254},
    {"windows-1255", 1255, "CP1255", kCp1255},
    {"windows-1256", 1256, "CP1256", kCp1256},
    {"windows-1257", 1257, "CP1257", kCp1257},
    {"windows-1258", 1258, "CP1258", kCp1258},
    {"windows-874", 874, "CP874", kCp874},
    {"koi8-r", 20866, "KOI8-R", kKoi8R},
    {"koi8-u", 21866, "KOI8-U", kKoi8U},
    {"shift_jis", 932, "SHIFT_JIS", nullptr},
    {"euc-jp", 20932, "EUC-JP", nullptr},
    {"iso-2022-jp", 50220, "ISO-2022-JP", nullptr},
    {"gb2312", 936, "GB2312", nullptr},
    {"gbk", 936, "GBK", nullptr},
    {"gb18030", 54936, "GB18030", nullptr},
    {"big5", 950, "BIG5", nullptr},
    {"euc-kr", 949, "EUC-KR", nullptr},
    {"iso-2022-kr", 50225, "ISO-2022-KR", nullptr},
};

struct Alias {
  const char* name;
  const char* canonical;
};

// Each right-hand name must be spelled as in kCharsets, because findCharset looks it up there once
// and does not follow a second alias.
const Alias kAliases[] = {
    {"utf8", "utf-8"},           {"ascii", "us-ascii"},        {"ansi_x3.4-1968", "us-ascii"},
    {"latin1", "iso-8859-1"},    {"iso8859-1", "iso-8859-1"},  {"iso_8859-1", "iso-8859-1"},
    {"cp1252", "windows-1252"},  {"latin2", "iso-8859-2"},     {"latin9", "iso-8859-15"},
    {"iso8859-15", "iso-8859-15"}, {"cp1250", "windows-1250"}, {"cp1251", "windows-1251"},
    {"koi8r", "koi8-r"},         {"sjis", "shift_jis"},        {"x-sjis", "shift_jis"},
    {"shift-jis", "shift_jis"},  {"x-euc-jp", "euc-jp"},       {"cp936", "gbk"},
    {"x-gbk", "gbk"},            {"big5-hkscs", "big5"},       {"cp949", "euc-kr"},
    {"ks_c_5601-1987", "euc-kr"}, {"tis-620", "windows-874"},
};

const Charset* byName(std::string_view name) {
  for (const Charset& cs : kCharsets)
    if (sameLetters(name, cs.name)) return &cs;
  return nullptr;
}

// Windows-1252's characters 0x80-0x9F; 0: unassigned.
const uint16_t k1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Reads one character at i, which must be inside s. Only success moves i; after a failure c may
// hold a partial value. Example: E2 82 AC starts with c = 2, then 0x82, then 0x20AC, the euro
// sign, and i grows by 3.
bool decodeUtf8(std::string_view s, size_t& i, char32_t& c) {
  const unsigned char b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) {
    c = b;
    ++i;
    return true;
  }
  size_t n;
  char32_t min;
  if ((b & 0xE0) == 0xC0) {
    n = 1, c = b & 0x1F, min = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    n = 2, c = b & 0x0F, min = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    n = 3, c = b & 0x07, min = 0x10000;
  } else {
    return false;
  }
  // The lead byte needs n more bytes after it; a sequence cut off by the end of the text fails
  // here before anything past it is read.
  if (s.size() - i <= n) return false;
  for (size_t k = 1; k <= n; ++k) {
    const unsigned char t = static_cast<unsigned char>(s[i + k]);
    if ((t & 0xC0) != 0x80) return false;
    c = (c << 6) | (t & 0x3F);
  }
  // min rejects overlong forms: C0 80 would decode to 0, below 0x80. Surrogates and values past
  // 0x10FFFF are no characters either.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return false;
  i += n + 1;
  return true;
}

bool appendUtf8(std::string_view text, std::string& out, Lenient lenient) {
  // out may already hold earlier text, so a strict failure cuts back to this length instead of
  // clearing.
  const size_t mark = out.size();
  for (size_t i = 0; i < text.size();) {
    char32_t c;
    if (decodeUtf8(text, i, c)) {
      appendCodePoint(c, out);
    } else if (lenient == Lenient::Yes) {
      // Only the one bad byte is kept; decoding resumes at the next, so a valid character right
      // after it is still recognised.
      out += text[i++];
    } else {
      out.resize(mark);
      return false;
    }
  }
  return true;
}

bool appendTable(const uint16_t* upper, std::string_view text, std::string& out,
                 Lenient lenient) {
  const size_t mark = out.size();
  for (char ch : text) {
    unsigned char b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out += ch;
      continue;
    }
    // upper must have 128 entries, one for each byte from 0x80 to 0xFF.
    char32_t c = upper[b - 0x80];
    if (c != 0) {
      appendCodePoint(c, out);
    } else if (lenient == Lenient::Yes) {
      out += ch;
    } else {
      out.resize(mark);
      return false;
    }
  }
  return true;
}

// ISO-2022-JP and -KR where the platform lacks them (Wine does): ASCII between escape
// sequences or shifts, and two bytes for each CJK character, which becomes "?".
bool appendIso2022(uint32_t codePage, std::string_view text, std::string& out,
                   Lenient lenient) {
  const size_t mark = out.size();
  const bool korean = codePage == 50225;
  int width = 1;  // bytes per character in the current mode
  bool ascii = true;
  // True means carry on: lenient text continues, strict text is rolled back and the caller must
  // return false.
  auto fail = [&] {
    if (lenient == Lenient::Yes) return true;
    out.resize(mark);
    return false;
  };
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '\x1B') {
      // An escape as the last byte gives an empty view here, which matches no sequence below.
      std::string_view esc = text.substr(i + 1, 3);
      size_t n = 0;
      if (!korean && (esc.substr(0, 2) == "(B" || esc.substr(0, 2) == "(J")) {
        width = 1, ascii = true, n = 2;
      } else if (!korean && esc.substr(0, 2) == "(I") {
        width = 1, ascii = false, n = 2;
      } else if (!korean && (esc.substr(0, 2) == "$@" || esc.substr(0, 2) == "$B")) {
        width = 2, ascii = false, n = 2;
      } else if (!korean && esc == "$(D") {
        width = 2, ascii = false, n = 3;
      } else if (korean && esc == "$)C") {
        // The Korean header changes no mode; only the shift bytes below switch between ASCII and
        // two-byte text.
        n = 3;
      } else {
        // An unknown escape costs just its first byte, shown as "?"; what follows is read in the
        // current mode.
        if (!fail()) return false;
        out += '?';
        ++i;
        continue;
      }
      i += n + 1;
      continue;
    }
    if (korean && (c == '\x0E' || c == '\x0F')) {
      ascii = c == '\x0F';
      width = ascii ? 1 : 2;
      ++i;
      continue;
    }
    if (static_cast<unsigned char>(c) >= 0x80 && !fail()) return false;
    // Line breaks are kept even in two-byte mode, so lines do not run together.
    if (ascii || c == '\n' || c == '\r') {
      out += c;
      ++i;
      continue;
    }
    out += '?';
    i += size_t(width);
  }
  return true;
}

}  // namespace

const Charset* findCharset(std::string_view name) {
  size_t star = name.find('*');  // RFC 2231 language
  // "latin1*en" becomes "latin1", which the alias table then turns into iso-8859-1.
  if (star != std::string_view::npos) name = name.substr(0, star);
  if (name.empty() || name.size() > 40) return nullptr;
  if (const Charset* cs = byName(name)) return cs;
  for (const Alias& a : kAliases)
    if (sameLetters(name, a.name)) return byName(a.canonical);
  return nullptr;
}

void appendCodePoint(char32_t c, std::string& out) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
    out += char(c);
    return;
  }
  for (size_t i = 0; i < 32; ++i) {
    // The index gives the byte: 0x20AC is at 0, so the euro sign becomes 0x80.
    if (k1252High[i] == c && c != 0) {
      out += char(0x80 + i);
      return;
    }
  }
  // Invisible: byte order mark, zero-width characters, combining accents.
  if (c == 0xFEFF || (c >= 0x200B && c <= 0x200D) || c == 0x2060 ||
      (c >= 0x0300 && c <= 0x036F))
    return;
  // Table keys have 16 bits, so characters beyond them go straight to "?".
  if (c <= 0xFFFF) {
    const Transliteration* begin = kTransliterations;
    const Transliteration* end = begin + sizeof kTransliterations / sizeof *begin;
    const Transliteration* t = std::lower_bound(
        begin, end, c, [](const Transliteration& a, char32_t v) { return a.codePoint < v; });
    // The search returns the first entry not below c, which may be a different character or the
    // end.
    if (t != end && t->codePoint == c) {
      out += t->text;
      return;
    }
  }
  out += '?';
}

bool appendUtf8As1252(std::string_view text, std::string& out) {
  return appendUtf8(text, out, Lenient::No);
}

bool appendAs1252(const Charset& cs, std::string_view text, std::string& out,
                  Lenient lenient) {
  if (!hasHighBytes(text) && cs.codePage != 50220 && cs.codePage != 50225) {
    out.append(text);  // ASCII is the same in every charset we know, but ISO-2022
    return true;
  }
  switch (cs.codePage) {
    case kUtf8:
      return appendUtf8(text, out, lenient);
    case kAscii:
      // Text with only ASCII bytes has already returned above, so what arrives here breaks its
      // declared charset.
      if (lenient == Lenient::No) return false;
      out.append(text);
      return true;
    case kLatin1:  // as readers do: its unused controls as Windows-1252
    case kCp1252:
      out.append(text);
      return true;
    default:
      break;
  }
  std::u32string wide;
  SeamResult r = platformToUnicode(cs, text, wide);
  // The retry reads all of the text as GBK; four-byte GB 18030 characters are not part of that.
  if (r == SeamResult::Unavailable && cs.codePage == 54936) {
    // GB 18030 without the platform's code page: its GBK part.
    static const Charset gbk = *findCharset("gbk");
    r = platformToUnicode(gbk, text, wide);
  }
  if (r == SeamResult::Ok) {
    for (char32_t c : wide) appendCodePoint(c, out);
    return true;
  }
  // Only a missing converter leads here. Text the platform found invalid goes on to the strict or
  // lenient ending below.
  if (r == SeamResult::Unavailable && (cs.codePage == 50220 || cs.codePage == 50225))
    return appendIso2022(cs.codePage, text, out, lenient);
  // Our table where the platform lacks the code page, or lacks characters of it (Windows'
  // ISO-8859-7 has no euro sign).
  if (cs.upper) return appendTable(cs.upper, text, out, lenient);
  // Nothing has been appended yet, so a strict failure needs no rollback.
  if (lenient == Lenient::No) return false;
  out.append(text);
  return true;
}

}  // namespace zn
