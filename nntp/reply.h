// Small readers of NNTP reply lines, shared by the client's operations.
#pragma once
#include <cstddef>
#include <string>

namespace zn {

// The reply code is the first three characters; a shorter line has none.
inline bool replyCodeIs(const std::string& line, const char (&code)[4]) {
  return line.size() >= 3 && line.compare(0, 3, code) == 0;
}

// 420 no current article, 423 no such article number, 430 no such article: this article
// is not to be had (cancelled, expired), while the server itself is fine.
inline bool articleGoneReply(const std::string& line) {
  return replyCodeIs(line, "420") || replyCodeIs(line, "423") || replyCodeIs(line, "430");
}

// The index-th token of a line read scanf-style: runs of white space separate tokens.
inline std::string lineToken(const std::string& line, size_t index) {
  const char* ws = " \t\r\n\v\f";
  size_t start = line.find_first_not_of(ws);
  for (size_t i = 0; i < index && start != std::string::npos; ++i) {
    size_t end = line.find_first_of(ws, start);
    start = end == std::string::npos ? end : line.find_first_not_of(ws, end);
  }
  if (start == std::string::npos) return std::string();
  size_t end = line.find_first_of(ws, start);
  return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace zn
