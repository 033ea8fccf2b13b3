// Header text from the handheld made fit to post: encoded words (RFC 2047) where it holds
// bytes above 127.
#pragma once
#include <cstddef>
#include <string>

namespace zn {

// The length a header line is folded to where it can be.
constexpr size_t kMaxHeaderLine = 78;

// "Name: text" for a header whose text may hold bytes above 127 (Windows-1252 on the
// handheld). ASCII text is returned as it is. Otherwise the part from the first to the last
// word holding such a byte becomes encoded words (RFC 2047, windows-1252, Q), or the whole
// text when whole is set, and the line is folded before a blank where it would pass 78
// characters.
std::string encodedHeader(const std::string& name, const std::string& text, bool whole = false);

}  // namespace zn
