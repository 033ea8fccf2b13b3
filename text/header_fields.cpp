#include "text/header_fields.h"

#include "lib/base/ascii.h"

namespace zn {

namespace {

const std::string::size_type npos = std::string::npos;

// The value of the first header field called name (compared without regard to case),
// found only at the start of a line: from after the colon and one blank to the end of
// the field, its folds joined into one line. Each fold's line end (the blank that
// replaced the CR, and the LF) goes; the blank or tab that begins the continuation
// becomes one blank. The field's last line keeps its final blank.
std::optional<std::string> fieldValue(const std::string& block, const char* name) {
  const size_t n = std::char_traits<char>::length(name);
  for (size_t line = 0; line < block.size();) {
    size_t lf = block.find('\n', line);
    size_t lineEnd = lf == npos ? block.size() : lf;
    if (lineEnd - line > n && block[line + n] == ':' && sameLetters(std::string_view(block).substr(line, n), name)) {
      size_t start = line + n + 1;
      if (start < block.size() && (block[start] == ' ' || block[start] == '\t')) ++start;
      std::string value;
      size_t from = start;
      for (;;) {
        size_t end = block.find('\n', from);
        bool folded = end != npos && end + 1 < block.size() &&
                      (block[end + 1] == ' ' || block[end + 1] == '\t');
        if (!folded) {
          value.append(block, from, end == npos ? npos : end - from);
          return value;
        }
        size_t keep = end;
        if (keep > from && block[keep - 1] == ' ') --keep;  // the CR's blank
        value.append(block, from, keep - from);
        value += ' ';
        from = end + 2;
      }
    }
    if (lf == npos) break;
    line = lf + 1;
  }
  return std::nullopt;
}

}  // namespace

std::string headerFrom(const std::string& block) {
  return fieldValue(block, "From").value_or("Unknown");
}

std::optional<std::string> headerSubject(const std::string& block) {
  std::optional<std::string> value = fieldValue(block, "Subject");
  if (value && !value->empty()) value->pop_back();  // the blank that replaced the CR
  return value;
}

std::optional<std::string> headerReferences(const std::string& block) {
  return fieldValue(block, "References");
}

std::optional<std::string> headerMessageId(const std::string& block) {
  std::optional<std::string> value = fieldValue(block, "Message-ID");
  if (!value) return std::nullopt;
  size_t start = value->find_first_not_of(' ');
  if (start == npos) return std::string();
  return value->substr(start, value->find(' ', start) - start);
}

std::optional<std::string> headerField(const std::string& block, const char* name) {
  std::optional<std::string> value = fieldValue(block, name);
  if (value && !value->empty() && value->back() == ' ') value->pop_back();
  return value;
}

std::string headerDate(const std::string& block) {
  std::optional<std::string> line = fieldValue(block, "Date");
  if (!line) return "Unknown";
  size_t colon = line->find(':');
  if (colon == npos) return *line;
  size_t blank = line->find(' ', colon);
  return line->substr(0, blank);  // without the time zone
}

}  // namespace zn
