// Encoded words for headers that are posted: the counterpart of decodeHeaderText.
#include "text/encoded_words.h"

#include <algorithm>

#include "lib/base/ascii.h"

namespace zn {

namespace {

constexpr size_t kMaxEncodedWord = 75;
// Q rather than B: the handheld's text is mostly ASCII and stays readable that way.
constexpr char kWordOpen[] = "=?windows-1252?Q?";
constexpr char kWordClose[] = "?=";
constexpr size_t kWordOverhead = sizeof kWordOpen - 1 + sizeof kWordClose - 1;

bool blank(char c) { return c == ' ' || c == '\t'; }

// One byte in Q encoding. Only the characters a phrase allows stay as they are, so the same
// encoding serves Subject and the name in From.
std::string qEncode(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '!' ||
      c == '*' || c == '+' || c == '-' || c == '/')
    return std::string(1, static_cast<char>(c));
  if (c == ' ') return "_";
  static const char hex[] = "0123456789ABCDEF";
  return {'=', hex[c >> 4], hex[c & 15]};
}

// A header line under construction, folded before a blank when a token would pass 78.
class FoldedLine {
 public:
  explicit FoldedLine(const std::string& start) : text_(start), column_(start.size()) {}

  // Appends token after its blanks ws, on a new line when it does not fit on this one.
  void add(const std::string& ws, const std::string& token) {
    if (column_ + ws.size() + token.size() > kMaxHeaderLine) fold(ws);
    put(ws + token);
  }

  // Appends text as encoded words after the blanks ws, each word as long as the line allows.
  void addEncoded(std::string ws, const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
      std::string first = qEncode(static_cast<unsigned char>(text[i]));
      if (column_ + ws.size() + kWordOverhead + first.size() > kMaxHeaderLine) fold(ws);
      size_t room = kMaxHeaderLine - std::min(kMaxHeaderLine, column_ + ws.size());
      if (room > kMaxEncodedWord) room = kMaxEncodedWord;
      std::string word = kWordOpen + first;
      for (++i; i < text.size(); ++i) {
        std::string next = qEncode(static_cast<unsigned char>(text[i]));
        if (word.size() + next.size() + sizeof kWordClose - 1 > room) break;
        word += next;
      }
      put(ws + word + kWordClose);
      ws = " ";  // blanks between encoded words are not part of the text
    }
  }

  const std::string& text() const { return text_; }

 private:
  // Only where the line already holds a token and the fold lands on a blank.
  void fold(const std::string& ws) {
    if (ws.empty() || !lineHasToken_) return;
    text_ += "\r\n";
    column_ = 0;
  }
  void put(const std::string& s) {
    text_ += s;
    column_ += s.size();
    lineHasToken_ = true;
  }

  std::string text_;
  size_t column_;
  bool lineHasToken_ = false;
};

// Adds plain text word by word; a trailing run of blanks is returned instead of added.
std::string addWords(FoldedLine& line, const std::string& text) {
  size_t i = 0;
  while (i < text.size()) {
    size_t w = i;
    while (w < text.size() && blank(text[w])) ++w;
    if (w == text.size()) return text.substr(i);
    size_t e = w;
    while (e < text.size() && !blank(text[e])) ++e;
    line.add(text.substr(i, w - i), text.substr(w, e - w));
    i = e;
  }
  return std::string();
}

}  // namespace

std::string encodedHeader(const std::string& name, const std::string& text, bool whole) {
  std::string start = name + ": ";
  if (!hasHighBytes(text)) return start + text;
  // Encoded from the first to the last word that needs it, so that a leading "Re: " stays
  // readable to readers (this one included) that thread by it without decoding. A word
  // that looks like an encoded word is taken in too, so it is not decoded by mistake.
  size_t from = 0, to = text.size();
  if (!whole) {
    from = std::string::npos;
    for (size_t i = 0; i < text.size();) {
      if (blank(text[i])) {
        ++i;
        continue;
      }
      size_t e = i;
      while (e < text.size() && !blank(text[e])) ++e;
      std::string word = text.substr(i, e - i);
      if (hasHighBytes(word) || word.find("=?") != std::string::npos) {
        if (from == std::string::npos) from = i;
        to = e;
      }
      i = e;
    }
  }
  FoldedLine line(start);
  std::string ws = addWords(line, text.substr(0, from));
  line.addEncoded(ws, text.substr(from, to - from));
  std::string tail = addWords(line, text.substr(to));
  return line.text() + tail;
}

}  // namespace zn
