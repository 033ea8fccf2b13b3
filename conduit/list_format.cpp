/*
 * Cuts file content held in memory into lines, and converts single lines to structures and back;
 * no file is opened here. The parse functions draw their fields from a FieldScanner, whose calls
 * must follow the order of the fields in the line. A field that cannot be read leaves a default or
 * an empty optional, not an error. The format functions write the layouts that the parse functions
 * read.
 */
#include "conduit/list_format.h"

#include <climits>

namespace zn {

const char* const kMissingText = "uninitialized";

namespace {

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

int32_t saturate(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Reads fields the way "%s" and "%d" conversions do: once one fails, the rest fail too.
class FieldScanner {
 public:
  explicit FieldScanner(const std::string& s) : s_(s) {}

  std::optional<std::string> token() {
    if (!skipSpace()) return std::nullopt;
    size_t start = pos_;
    while (pos_ < s_.size() && !isSpace(s_[pos_])) ++pos_;
    return s_.substr(start, pos_ - start);
  }

  // Stops at the first non-digit, so "12abc" gives 12 and the next field starts at "abc". A sign
  // without a digit after it fails this field and all later ones.
  std::optional<int32_t> number() {
    if (!skipSpace()) return std::nullopt;
    size_t p = pos_;
    bool negative = false;
    if (s_[p] == '+' || s_[p] == '-') negative = s_[p++] == '-';
    if (p >= s_.size() || s_[p] < '0' || s_[p] > '9') {
      failed_ = true;
      return std::nullopt;
    }
    int64_t v = 0;
    // Once v exceeds 2147483648, further digits are consumed but not added, so v cannot overflow
    // and the next field still starts after the whole number. "99999999999" stops growing at
    // 9999999999 and saturates to 2147483647.
    for (; p < s_.size() && s_[p] >= '0' && s_[p] <= '9'; ++p)
      if (v <= int64_t(INT32_MAX) + 1) v = v * 10 + (s_[p] - '0');
    pos_ = p;
    return saturate(negative ? -v : v);
  }

 private:
  bool skipSpace() {
    if (failed_) return false;
    while (pos_ < s_.size() && isSpace(s_[pos_])) ++pos_;
    if (pos_ >= s_.size()) failed_ = true;
    return !failed_;
  }

  // A reference, not a copy: the scanned string must outlive the scanner.
  const std::string& s_;
  size_t pos_ = 0;
  bool failed_ = false;
};

}  // namespace

std::vector<std::string> splitLines(const std::string& content, size_t bufferSize) {
  std::vector<std::string> lines;
  // At least 1, or the loop that cuts long lines would not advance.
  const size_t limit = bufferSize > 1 ? bufferSize - 1 : 1;
  size_t pos = 0;
  while (pos < content.size()) {
    size_t nl = content.find('\n', pos);
    std::string line;
    if (nl == std::string::npos) {
      line = content.substr(pos);
      pos = content.size();
    } else {
      // The test nl > pos keeps nl - 1 from wrapping when the content starts with a line feed. A
      // CR at the end of content that has no final line feed is kept.
      size_t end = nl > pos && content[nl - 1] == '\r' ? nl - 1 : nl;
      line.reserve(end - pos + 1);
      line.append(content, pos, end - pos);
      line.push_back('\n');
      pos = nl + 1;
    }
    if (line.size() <= limit) {
      lines.push_back(std::move(line));
      continue;
    }
    // With a 2048-byte buffer, a line of 3000 characters, line feed included, comes out as pieces
    // of 2047 and 953.
    for (size_t at = 0; at < line.size(); at += limit) lines.push_back(line.substr(at, limit));
  }
  return lines;
}

bool isEmptyLine(const std::string& line) { return line.empty() || line == "\n"; }

std::string firstToken(const std::string& line) {
  FieldScanner scan(line);
  return scan.token().value_or(std::string());
}

GroupLine parseGroupLine(const std::string& line) {
  GroupLine g;
  FieldScanner scan(line);
  if (auto name = scan.token()) g.name = *name;
  g.fileNumber = scan.number();
  g.count = scan.number();
  return g;
}

std::string formatGroupLine(const std::string& name, int32_t fileNumber, int32_t count) {
  return name + " " + std::to_string(fileNumber) + " " + std::to_string(count) + "\n";
}

ArticleLine parseArticleLine(const std::string& line) {
  ArticleLine out;
  Article& a = out.article;
  FieldScanner scan(line);
  out.fileNumber = scan.number();
  a.threadId = scan.number().value_or(0);
  a.threadPos = scan.number().value_or(0);
  a.sequence = scan.number().value_or(0);
  a.messageId = scan.token().value_or(kMissingText);

  // The references run from the line's first double quote to the next one; the subject
  // starts two characters after the quote that follows and runs to the next quote.
  a.references = std::string(kMissingText);
  a.subject = kMissingText;
  // In 3 10 1 250 <m2> "<m1> " ""Hello"" the first pair of quotes holds the references "<m1> ",
  // the third quote opens the doubled pair, and the subject "Hello" starts two characters later. A
  // line that breaks off early keeps kMissingText for what was not reached; only "(null)" makes
  // the references empty.
  size_t open = line.find('"');
  if (open == std::string::npos) return out;
  size_t close = line.find('"', open + 1);
  if (close == std::string::npos) return out;
  std::string refs = line.substr(open + 1, close - open - 1);
  if (refs == "(null)")
    a.references.reset();
  else
    a.references = refs;
  size_t quote = line.find('"', close + 1);
  if (quote == std::string::npos || quote + 2 > line.size()) return out;
  size_t start = quote + 2;
  size_t end = line.find('"', start);
  if (end == std::string::npos) return out;
  a.subject = line.substr(start, end - start);
  return out;
}

// Reading back depends on the delimiters: the Message-ID ends at the first white space, the
// references and the subject at the next double quote.
std::string formatArticleLine(int32_t fileNumber, const Article& a) {
  std::string s = std::to_string(fileNumber) + " " + std::to_string(a.threadId) + " " +
                  std::to_string(a.threadPos) + " " + std::to_string(a.sequence) + " " +
                  a.messageId + " \"" + (a.references ? *a.references : "(null)") +
                  "\" \"\"" + a.subject + "\"\"\n";
  return s;
}

std::optional<int32_t> firstNumber(const std::string& line) {
  FieldScanner scan(line);
  return scan.number();
}

void appendMadeLine(std::string& out, const std::string& line) {
  if (!out.empty() && out.back() != '\n') out.push_back('\n');
  out += line;
}

// Needs no terminating NUL, and skips neither blanks nor a sign, so " 12" gives 0. The limit is
// tested after each digit, which keeps v far from overflow.
int32_t leadingNumber(const char* text, size_t length) {
  int64_t v = 0;
  for (size_t i = 0; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + (text[i] - '0');
    if (v > INT32_MAX) return INT32_MAX;
  }
  return static_cast<int32_t>(v);
}

}  // namespace zn
