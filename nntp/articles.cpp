// Article selection (GROUP, STAT, LAST), header blocks (HEAD) and the values of some
// header fields.
#include <vector>

#include "lib/base/numbers.h"
#include "nntp/connection.h"
#include "nntp/reply.h"

namespace zn {

// ---------------------------------------------------------------- selection

GroupSelection NntpConnection::selectGroup(const std::string& group,
                                           const std::optional<std::string>& stored) {
  GroupSelection sel;
  if (!connected_) return sel;
  std::optional<std::string> reply = command("GROUP " + group);
  if (!reply) return sel;
  if (replyCodeIs(*reply, "480")) {
    sel.result = GroupSelection::kAuthRequired;
    return sel;
  }
  if (!replyCodeIs(*reply, "211")) return sel;
  // "211 count first last name": the last number lies between the third and fourth blank.
  size_t blank[4];
  size_t from = 0;
  for (size_t& b : blank) {
    b = reply->find(' ', from);
    if (b == std::string::npos) return sel;
    from = b + 1;
  }
  std::string last = reply->substr(blank[2] + 1, blank[3] - blank[2] - 1);
  if (last.empty()) return sel;  // nothing to STAT or to remember
  if (stored && *stored == last) {
    sel.result = GroupSelection::kNoNewArticles;
    return sel;
  }
  std::optional<std::string> start = newestExisting(lineToken(*reply, 2), last);
  if (!start) return sel;
  sel.result = GroupSelection::kSelected;
  sel.lastNumber = last;
  sel.startNumber = *start;
  return sel;
}

namespace {

// A decimal article number; false for anything else or one beyond 63 bits.
bool articleNumber(const std::string& text, uint64_t& out) {
  int64_t n = 0;
  if (!parseWholeDecimal(text, 0, INT64_MAX, n)) return false;
  out = uint64_t(n);
  return true;
}

}  // namespace

// The article the walk starts from; none when STAT is refused, or has no reply, for other
// reasons than an article that is gone: the server's current article would then not be
// the one the walk thinks it is, and the articles above it would be passed over for good.
std::optional<std::string> NntpConnection::newestExisting(const std::string& first,
                                                          const std::string& last) {
  std::optional<std::string> reply = command("STAT " + last);
  if (!reply) return std::nullopt;
  if (replyCodeIs(*reply, "223")) return last;
  if (!articleGoneReply(*reply)) return std::nullopt;
  // The newest article is gone: the search goes further down.
  uint64_t low = 0, n = 0;
  if (!articleNumber(first, low) || !articleNumber(last, n)) return last;
  while (n > low) {
    std::string number = std::to_string(--n);
    reply = command("STAT " + number);
    if (!reply) return std::nullopt;
    if (replyCodeIs(*reply, "223")) return number;
    if (!articleGoneReply(*reply)) return std::nullopt;
  }
  return last;
}

bool NntpConnection::previousArticle(std::string& currentNumber) {
  if (firstCallPending_) {
    firstCallPending_ = false;
    return true;
  }
  previousRefused_ = false;
  if (!connected_) return false;
  std::optional<std::string> reply = command("LAST");
  if (!reply) return false;
  if (!replyCodeIs(*reply, "223")) {
    previousRefused_ = !replyCodeIs(*reply, "422") && !replyCodeIs(*reply, "420");
    return false;
  }
  currentNumber = lineToken(*reply, 1);
  return true;
}

bool NntpConnection::statArticle(const std::string& number) {
  if (!connected_) return false;
  std::optional<std::string> reply = command("STAT " + number);
  return reply && replyCodeIs(*reply, "223");
}

// ---------------------------------------------------------------- header block

std::optional<std::string> NntpConnection::fetchHeaders() {
  articleUnavailable_ = false;
  if (!connected_) return std::nullopt;
  std::optional<std::string> reply = command("HEAD");
  if (!reply) return std::nullopt;
  if (!replyCodeIs(*reply, "221")) {
    articleUnavailable_ = articleGoneReply(*reply);
    return std::nullopt;
  }

  static const std::string kEnd = "\r\n.\r\n";
  std::string text;
  size_t capacity = 30000;
  text.reserve(capacity);
  size_t searchFrom = 0;
  size_t end = std::string::npos;
  while (end == std::string::npos) {
    if (!takeBlock(text, capacity - text.size())) return std::nullopt;
    if (text.compare(0, 3, ".\r\n") == 0) {
      end = 3;  // an empty block
      break;
    }
    size_t at = text.find(kEnd, searchFrom);
    if (at != std::string::npos) {
      end = at + kEnd.size();
      break;
    }
    searchFrom = text.size() >= kEnd.size() ? text.size() - (kEnd.size() - 1) : 0;
    if (text.size() == capacity) {
      capacity = capacity == 30000 ? 60000 : capacity * 2;
      if (capacity > kMaxHeaderBlock) return std::nullopt;
      text.reserve(capacity);
    }
  }
  text.resize(end);
  for (char& c : text)
    if (c == '\r') c = ' ';
  return text;
}

// ---------------------------------------------------------------- header values

namespace {

const std::string::size_type npos = std::string::npos;

bool sameLetters(const std::string& block, size_t at, const char* name, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    char a = block[at + i], b = name[i];
    if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = char(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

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
    if (lineEnd - line > n && block[line + n] == ':' && sameLetters(block, line, name, n)) {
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
