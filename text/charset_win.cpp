// Code page conversion through MultiByteToWideChar.
#include <windows.h>

#include <vector>

#include "text/charset.h"

namespace zn {

SeamResult platformToUnicode(const Charset& cs, std::string_view text, std::u32string& out) {
  // Wine lacks some code pages that Windows has: those are looked up, not assumed.
  if (cs.codePage == 0 || !IsValidCodePage(cs.codePage)) return SeamResult::Unavailable;
  out.clear();
  if (text.empty()) return SeamResult::Ok;
  if (text.size() > 0x3FFFFFFF) return SeamResult::Invalid;
  // The stateful and the GB 18030 code pages take no flags.
  const uint32_t cp = cs.codePage;
  DWORD flags = (cp >= 50220 && cp <= 50229) || cp == 54936 ? 0 : MB_ERR_INVALID_CHARS;
  int n = MultiByteToWideChar(cp, flags, text.data(), int(text.size()), nullptr, 0);
  if (n <= 0) return SeamResult::Invalid;
  std::vector<wchar_t> wide(static_cast<size_t>(n));
  n = MultiByteToWideChar(cp, flags, text.data(), int(text.size()), wide.data(), n);
  if (n <= 0) return SeamResult::Invalid;
  out.reserve(size_t(n));
  for (int i = 0; i < n; ++i) {
    char32_t c = char16_t(wide[size_t(i)]);
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < n) {
      char32_t low = char16_t(wide[size_t(i) + 1]);
      if (low >= 0xDC00 && low < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    out.push_back(c);
  }
  return SeamResult::Ok;
}

}  // namespace zn
