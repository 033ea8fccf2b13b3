// Article selection (GROUP, STAT, LAST), header blocks (HEAD), the header values the
// conduit keeps, and zensetlst.dat.
#include <cstdio>
#include <vector>

#include "nntp/connection.h"
#include "nntp/reply.h"

namespace zn {

// ---------------------------------------------------------------- selection

GroupSelection NntpConnection::selectGroup(const std::string& group,
                                           const std::optional<std::string>& stored) {
  GroupSelection sel;
  if (!connected_) return sel;
  sendCommand("GROUP " + group);
  std::optional<std::string> reply = readReplyLine();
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
  if (!lastArticleFile_.empty()) recordLastArticle(lastArticleFile_, group, last);
  sendCommand("STAT " + last);
  readReplyLine();
  sel.result = GroupSelection::kSelected;
  sel.lastNumber = last;
  return sel;
}

bool NntpConnection::previousArticle(std::string& currentNumber) {
  if (firstCallPending_) {
    firstCallPending_ = false;
    return true;
  }
  if (!connected_) return false;
  sendCommand("LAST");
  std::optional<std::string> reply = readReplyLine();
  if (!reply || !replyCodeIs(*reply, "223")) return false;
  currentNumber = lineToken(*reply, 1);
  return true;
}

bool NntpConnection::statArticle(const std::string& number) {
  if (!connected_) return false;
  sendCommand("STAT " + number);
  std::optional<std::string> reply = readReplyLine();
  return reply && replyCodeIs(*reply, "223");
}

// ---------------------------------------------------------------- header block

std::optional<std::string> NntpConnection::fetchHeaders() {
  if (!connected_) return std::nullopt;
  sendCommand("HEAD");
  std::optional<std::string> reply = readReplyLine();
  if (!reply || !replyCodeIs(*reply, "221")) return std::nullopt;

  static const std::string kEnd = "\r\n.\r\n";
  std::string text;
  size_t capacity = 30000;
  text.reserve(capacity);
  size_t searchFrom = 0;
  size_t end = std::string::npos;
  while (end == std::string::npos) {
    if (!receiveAppend(text, capacity - text.size())) return std::nullopt;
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

// The position after the first occurrence of name, or npos.
size_t valueStart(const std::string& block, const char* name) {
  size_t at = block.find(name);
  return at == npos ? npos : at + std::char_traits<char>::length(name);
}

// From start to the line feed (or the end of the block).
std::string restOfLine(const std::string& block, size_t start) {
  size_t lf = block.find('\n', start);
  return block.substr(start, lf == npos ? npos : lf - start);
}

}  // namespace

std::string headerFrom(const std::string& block) {
  size_t start = valueStart(block, "From: ");
  return start == npos ? "Unknown" : restOfLine(block, start);
}

std::string headerSubject(const std::string& block) {
  size_t start = valueStart(block, "Subject: ");
  if (start == npos) return "Unknown";
  std::string value = restOfLine(block, start);
  if (!value.empty()) value.pop_back();  // the blank that replaced the CR
  return kSubjectMarker + value;
}

std::optional<std::string> headerReferences(const std::string& block) {
  size_t start = valueStart(block, "References: ");
  if (start == npos) return std::nullopt;
  return restOfLine(block, start);
}

std::optional<std::string> headerMessageId(const std::string& block) {
  static const char* const kNames[] = {"Message-ID: ", "Message-Id: ", "Message-id: ",
                                       "message-id: ", "message-ID: "};
  for (const char* name : kNames) {
    size_t start = valueStart(block, name);
    if (start == npos) continue;
    size_t end = block.find_first_of(" \n", start);
    return block.substr(start, end == npos ? npos : end - start);
  }
  return std::nullopt;
}

std::string headerDate(const std::string& block) {
  size_t start = valueStart(block, "Date: ");
  if (start == npos) return "Unknown";
  std::string line = restOfLine(block, start);
  size_t colon = line.find(':');
  if (colon == npos) return line;
  size_t blank = line.find(' ', colon);
  return line.substr(0, blank);  // without the time zone
}

// ---------------------------------------------------------------- zensetlst.dat

namespace {

bool readLines(const std::string& path, std::vector<std::string>& lines, std::string& raw) {
  std::FILE* f = openFile(path, "rb");
  if (!f) return false;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) raw.append(buf, n);
  std::fclose(f);
  size_t start = 0;
  while (start < raw.size()) {
    size_t lf = raw.find('\n', start);
    size_t end = lf == npos ? raw.size() : lf;
    std::string line = raw.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return true;
}

bool writeBytes(const std::string& path, const std::string& bytes) {
  std::FILE* f = openFile(path, "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

std::string siblingFile(const std::string& path, const char* name) {
  size_t sep = path.find_last_of("\\/");
  return (sep == npos ? std::string() : path.substr(0, sep + 1)) + name;
}

}  // namespace

std::string lastArticleFilePath(const std::string& userFolder) {
  return userFolder + "Zennet\\zensetlst.dat";
}

void recordLastArticle(const std::string& path, const std::string& group,
                       const std::string& number) {
  const std::string entry = group + " " + number + "\r\n";
  std::vector<std::string> lines;
  std::string raw;
  if (!readLines(path, lines, raw)) {
    writeBytes(path, entry);
    return;
  }
  // The old content stays in templst.dat while the file is written anew.
  writeBytes(siblingFile(path, "templst.dat"), raw);
  std::string out;
  bool matched = false;
  for (const std::string& line : lines) {
    if (lineToken(line, 0) == group) {
      out += entry;
      matched = true;
    } else {
      out += line + "\r\n";
    }
  }
  if (!matched) out += entry;
  writeBytes(path, out);
}

std::optional<std::string> readLastArticle(const std::string& path, const std::string& group) {
  std::vector<std::string> lines;
  std::string raw;
  if (!readLines(path, lines, raw)) return std::nullopt;
  for (const std::string& line : lines) {
    if (lineToken(line, 0) != group) continue;
    std::string number = lineToken(line, 1);
    if (number.empty()) return std::nullopt;
    return number;
  }
  return std::nullopt;
}

}  // namespace zn
