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

// A 441 to an article that says the server has its Message-ID already: the text after the
// code begins with "435" (INN: "441 435 Duplicate") or holds the word "duplicate" in any
// case.
inline bool duplicateArticleReply(const std::string& line) {
  if (!replyCodeIs(line, "441")) return false;
  size_t text = line.find_first_not_of(" \t", 3);
  if (text == std::string::npos) return false;
  if (line.compare(text, 3, "435") == 0) return true;
  static const char word[] = "duplicate";
  for (size_t i = text; i + sizeof word - 1 <= line.size(); ++i) {
    size_t k = 0;
    while (k < sizeof word - 1 && (line[i + k] | 0x20) == word[k]) ++k;
    if (k == sizeof word - 1) return true;
  }
  return false;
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
