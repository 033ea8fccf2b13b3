// Code page conversion through glibc's iconv.
#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "text/charset.h"

namespace zn {

// Converts the whole text in one iconv run to little-endian UTF-32, then assembles the characters;
// out is touched only on success.
SeamResult platformToUnicode(const Charset& cs, std::string_view text, std::u32string& out) {
  if (!cs.iconvName) return SeamResult::Unavailable;
  iconv_t cd = iconv_open("UTF-32LE", cs.iconvName);
  if (cd == iconv_t(-1)) return SeamResult::Unavailable;
  std::string in(text);
  // Four bytes for each input byte, plus slack; if that were too little, iconv's error would count
  // as Invalid.
  std::string buf(in.size() * 4 + 16, '\0');
  char* src = in.data();
  size_t srcLeft = in.size();
  char* dst = buf.data();
  size_t dstLeft = buf.size();
  size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  // Null input flushes what a stateful converter still holds back.
  if (r != size_t(-1)) r = iconv(cd, nullptr, nullptr, &dst, &dstLeft);
  iconv_close(cd);
  if (r == size_t(-1)) return SeamResult::Invalid;
  size_t n = (buf.size() - dstLeft) / 4;
  out.clear();
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(buf.data()) + i * 4;
    out.push_back(char32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24));
  }
  return SeamResult::Ok;
}

}  // namespace zn
