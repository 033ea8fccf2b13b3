// Character sets of news articles converted to the handheld's Windows-1252 text.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace zn {

struct Charset {
  const char* name;       // the MIME name, lower case
  uint32_t codePage;      // the Windows code page; 0: none
  const char* iconvName;  // the name glibc's iconv knows; nullptr: none
  const uint16_t* upper;  // our own table of bytes 0x80-0xFF (0: unassigned), or nullptr
};

// The charset known by this MIME name or alias (without regard to case, RFC 2231
// language suffix allowed); nullptr for one we do not know.
const Charset* findCharset(std::string_view name);

enum class Lenient : bool { No, Yes };

// Appends text in charset cs to out as Windows-1252; characters Windows-1252 lacks are
// transliterated, or "?". With Lenient::No, false for invalid text and out unchanged;
// with Lenient::Yes, bytes that do not decode are kept as they are.
bool appendAs1252(const Charset& cs, std::string_view text, std::string& out, Lenient lenient);

// UTF-8 without a declared charset: true and appended only when text is valid UTF-8.
bool appendUtf8As1252(std::string_view text, std::string& out);

// One character as Windows-1252 (transliterated, or "?").
void appendCodePoint(char32_t c, std::string& out);

// The platform seam: text in a code page to UTF-32 through MultiByteToWideChar or iconv.
enum class SeamResult { Ok, Invalid, Unavailable };
SeamResult platformToUnicode(const Charset& cs, std::string_view text, std::u32string& out);

}  // namespace zn
