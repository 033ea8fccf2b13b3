// Article selection (GROUP, STAT, LAST) and header blocks (HEAD).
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

}  // namespace zn
