/*
 * Parses and rebuilds the text of the list files purely in memory: content comes in as a string
 * and the new content goes out as one. sortlst.dat has two sections, group lines and article
 * lines, parted by the first empty line and tied together by the file number that both carry. Its
 * rewrites therefore run eachGroupLine over the first section, write the empty line themselves and
 * go on from the index it returned. The zensetlst.dat lines are found by their first token, and
 * the batch number and posted lines have their own small parsers.
 */
#include "conduit/store/list_format.h"

#include <climits>
#include <cstdio>

#include "lib/base/numbers.h"

namespace zn {

// Stands for a Message-ID, references or subject that an article line fails to give, which keeps
// that case apart from an empty text and from absent references.
const char* const kMissingText = "uninitialized";

namespace {

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// "%d": the blanks are skipped before; beyond 32 bits a number reads as the limit.
const DecimalRules kFieldNumber{"", true, INT32_MIN, INT32_MAX};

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

  // A field that is not a number fails the scanner for good without moving it. In "12 x 5" the
  // first call gives 12, the second nothing, and the third nothing too, although a 5 follows.
  std::optional<int32_t> number() {
    if (!skipSpace()) return std::nullopt;
    DecimalNumber n = parseDecimal(std::string_view(s_).substr(pos_), kFieldNumber);
    if (!n.found) {
      failed_ = true;
      return std::nullopt;
    }
    pos_ += n.end;
    return static_cast<int32_t>(n.value);
  }

 private:
  // Running out of text counts as a failure as well, so a short line yields nothing for its
  // missing fields.
  bool skipSpace() {
    if (failed_) return false;
    while (pos_ < s_.size() && isSpace(s_[pos_])) ++pos_;
    if (pos_ >= s_.size()) failed_ = true;
    return !failed_;
  }

  // Only a reference is held, so the scanned string must outlive the scanner.
  const std::string& s_;
  size_t pos_ = 0;
  bool failed_ = false;
};

}  // namespace

// Gives the line at pos with CR LF turned into a plain LF, and sets next to the start of the
// following line: "a\r\nb" at 0 gives "a\n" and 3. A last line without LF comes back without one,
// and next is then the content's size.
std::string lineAt(const std::string& content, size_t pos, size_t& next) {
  size_t nl = content.find('\n', pos);
  if (nl == std::string::npos) {
    next = content.size();
    return content.substr(pos);
  }
  // The test nl > pos keeps the look at the previous character inside this line; an empty line has
  // none.
  size_t end = nl > pos && content[nl - 1] == '\r' ? nl - 1 : nl;
  std::string line;
  line.reserve(end - pos + 1);
  line.append(content, pos, end - pos);
  line.push_back('\n');
  next = nl + 1;
  return line;
}

std::vector<std::string> splitLines(const std::string& content, size_t bufferSize) {
  std::vector<std::string> lines;
  // A piece holds one character less than the buffer size, so with a size of 5 "abcdef\n" becomes
  // "abcd" and "ef\n". The limit is at least 1, or the loop below would not advance.
  const size_t limit = bufferSize > 1 ? bufferSize - 1 : 1;
  size_t pos = 0;
  while (pos < content.size()) {
    // pos is passed by value as the start and by reference as next, so this one call also moves
    // the loop on.
    std::string line = lineAt(content, pos, pos);
    if (line.size() <= limit) {
      lines.push_back(std::move(line));
      continue;
    }
    for (size_t at = 0; at < line.size(); at += limit) lines.push_back(line.substr(at, limit));
  }
  return lines;
}

bool isEmptyLine(std::string_view line) { return line.empty() || line == "\n"; }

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
  // After the first bad or absent number, those that follow read as 0 and the Message-ID as the
  // placeholder, since the scanner stays failed.
  a.threadId = scan.number().value_or(0);
  a.threadPos = scan.number().value_or(0);
  a.sequence = scan.number().value_or(0);
  a.messageId = scan.token().value_or(kMissingText);

  // The references run from the line's first double quote to the next one; the subject
  // starts two characters after the quote that follows and runs to the next quote.
  a.references = std::string(kMissingText);
  a.subject = kMissingText;
  size_t open = line.find('"');
  if (open == std::string::npos) return out;
  size_t close = line.find('"', open + 1);
  if (close == std::string::npos) return out;
  std::string refs = line.substr(open + 1, close - open - 1);
  // "(null)" is how formatArticleLine writes absent references, so it is turned back into no value
  // and not kept as text.
  if (refs == "(null)")
    a.references.reset();
  else
    a.references = refs;
  size_t quote = line.find('"', close + 1);
  if (quote == std::string::npos || quote + 2 > line.size()) return out;
  // In 5 1 0 9 <a@b> "<r@b>" ""Hi"" the third quote opens the doubled pair, and two characters on
  // stands the H. The next quote ends the subject, giving Hi.
  size_t start = quote + 2;
  size_t end = line.find('"', start);
  if (end == std::string::npos) return out;
  a.subject = line.substr(start, end - start);
  return out;
}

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
  // The text so far may end in a line without LF, such as the last line of a file. Without this
  // the new line would run into it, and an empty line meant to part the sections would merely end
  // that line.
  if (!out.empty() && out.back() != '\n') out.push_back('\n');
  out += line;
}

int32_t leadingNumber(const char* text, size_t length) {
  // The length bounds the reading, so the text needs no NUL at its end.
  return static_cast<int32_t>(
      parseDecimal(std::string_view(text, length), DecimalRules{"", false, 0, INT32_MAX}).value);
}

// ---------------------------------------------------------------- reply references

bool readKeyNumber(std::string_view& s, long& out) {
  DecimalNumber n = parseDecimal(s, DecimalRules{" \t\n\v\f\r", true, LONG_MIN, LONG_MAX});
  if (!n.found) return false;
  out = static_cast<long>(n.value);
  // The text is shortened only on success, so consecutive calls read consecutive fields and a
  // failed one leaves it as it was.
  s.remove_prefix(n.end);
  return true;
}

// Finds the first article line with these three numbers and builds what a reply to that article
// refers to: the article's own references followed by its Message-ID. The content is walked
// directly and not through splitLines, so a long line is not cut into pieces. No match gives no
// value.
std::optional<std::string> referencesFromSortList(const std::string& content, long fileNumber,
                                                  long threadId, long threadPos) {
  bool inArticles = false;
  size_t pos = 0;
  while (pos < content.size()) {
    size_t next = 0;
    const bool empty = isEmptyLine(lineAt(content, pos, next));
    // The fields are read from the line as it is, a CR before its LF included.
    size_t end = next > pos && content[next - 1] == '\n' ? next - 1 : next;
    const std::string_view line(content.data() + pos, end - pos);
    pos = next;
    if (!inArticles) {
      if (empty) inArticles = true;
      continue;
    }
    std::string_view s = line;
    long n[4];
    // A line that does not start with three numbers cannot match and is passed over.
    if (!readKeyNumber(s, n[0]) || !readKeyNumber(s, n[1]) || !readKeyNumber(s, n[2])) continue;
    if (n[0] != fileNumber || n[1] != threadId || n[2] != threadPos) continue;
    // The fifth field is the parent's Message-ID (up to a blank or NUL); its References
    // stand between the line's first two double quotes.
    std::string messageId;
    // The fourth number is read only to get past it to the Message-ID. If it is missing, the
    // Message-ID stays empty.
    if (readKeyNumber(s, n[3])) {
      size_t from = 0;
      while (from < s.size() && s[from] == ' ') ++from;
      size_t to = from;
      while (to < s.size() && s[to] != ' ' && s[to] != '\0') ++to;
      messageId.assign(s.substr(from, to - from));
    }
    // A line without quotes is treated like one with "(null)": the result is then the Message-ID
    // alone.
    std::string refs = "(null)";
    size_t q1 = line.find('"');
    if (q1 != std::string_view::npos) {
      size_t q2 = line.find('"', q1 + 1);
      refs = std::string(
          line.substr(q1 + 1, q2 == std::string_view::npos ? std::string_view::npos : q2 - q1 - 1));
    }
    return refs == "(null)" ? messageId : refs + messageId;
  }
  return std::nullopt;
}

// ---------------------------------------------------------------- zensetlst.dat

namespace {

// The file's lines without their line ends (LF, or CR LF), each whole.
std::vector<std::string> wholeLines(const std::string& content) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < content.size()) {
    size_t lf = content.find('\n', start);
    size_t end = lf == std::string::npos ? content.size() : lf;
    std::string line = content.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

}  // namespace

std::optional<std::string> lastArticleFromSetList(const std::string& content,
                                                  const std::string& group) {
  // The first line of the group decides: if it has no number, the search ends there with no value.
  // The number is handed on as text.
  for (const std::string& line : wholeLines(content)) {
    FieldScanner scan(line);
    if (scan.token().value_or(std::string()) != group) continue;
    std::optional<std::string> number = scan.token();
    if (!number) return std::nullopt;
    return number;
  }
  return std::nullopt;
}

std::string setListWithLastArticle(const std::string& content, const std::string& group,
                                   const std::string& number) {
  const std::string entry = group + " " + number + "\r\n";
  std::string out;
  bool matched = false;
  // Every line of the group is replaced and the others keep their text and place; an unknown group
  // goes to the end. Setting b to 9 in "a 5", "b 7" gives "a 5", "b 9".
  for (const std::string& line : wholeLines(content)) {
    if (firstToken(line) == group) {
      out += entry;
      matched = true;
    } else {
      out += line + "\r\n";
    }
  }
  if (!matched) out += entry;
  return out;
}

// ---------------------------------------------------------------- syncf.dat

uint32_t parseBatchFile(const std::string& content) {
  return static_cast<uint32_t>(
      parseDecimal(content, DecimalRules{" \t\r\n", false, 0, UINT32_MAX}).value);
}

std::string formatBatchFile(uint32_t batch) { return std::to_string(unsigned(batch)) + "\n"; }

namespace {

bool isHandheldNumber(const std::vector<HandheldGroup>& handheld,
                      const std::optional<int32_t>& number) {
  // A line without a readable number belongs to no group, so pruning drops it.
  if (!number) return false;
  for (const HandheldGroup& g : handheld)
    if (g.groupNumber == *number) return true;
  return false;
}

bool isHandheldName(const std::vector<HandheldGroup>& handheld, const std::string& name) {
  // Blank lines have an empty first token and are dropped from zensetlst.dat by this test.
  if (name.empty()) return false;
  for (const HandheldGroup& g : handheld)
    if (g.name == name) return true;
  return false;
}

int32_t addCount(int32_t count, size_t added) {
  // The sum is made in 64 bits and then limited, so a count of 2147483647 plus 3 stays 2147483647
  // and does not overflow.
  return clampToInt32(int64_t(count) + int64_t(added));
}

// Gives each line of sortlst.dat's first section (the group lines) to visit; returns the
// index of the first line after the empty line that ends it.
template <typename Visit>
size_t eachGroupLine(const std::vector<std::string>& lines, Visit visit) {
  for (size_t i = 0; i < lines.size(); ++i) {
    // The empty line is not given to visit, which is why callers that rewrite the file append
    // their own.
    if (isEmptyLine(lines[i])) return i + 1;
    visit(lines[i]);
  }
  // Without an empty line everything was a group line, and the caller's loop over the articles
  // finds nothing to do.
  return lines.size();
}

}  // namespace

std::string pruneSetList(const std::string& content, const std::vector<HandheldGroup>& handheld) {
  std::string kept;
  for (const std::string& line : splitLines(content, kListLineBuffer))
    if (isHandheldName(handheld, firstToken(line))) kept += line;
  return kept;
}

// Both sections are filtered by file number, not by name, so a group line and its articles stay or
// go together. With only number 3 on the handheld, "a 3 1" and the articles starting with 3 stay,
// while "b 4 1" and those starting with 4 go.
std::string pruneSortList(const std::string& content,
                          const std::vector<HandheldGroup>& handheld) {
  std::vector<std::string> lines = splitLines(content, kListLineBuffer);
  std::string out;
  out.reserve(content.size() + 1);
  size_t i = eachGroupLine(lines, [&](const std::string& line) {
    if (isHandheldNumber(handheld, parseGroupLine(line).fileNumber)) out += line;
  });
  // Written even when no group is left, because readers take article lines only from after the
  // first empty line.
  appendMadeLine(out, "\n");
  for (; i < lines.size(); ++i)
    if (isHandheldNumber(handheld, firstNumber(lines[i]))) out += lines[i];
  return out;
}

// The group keeps its line and its number but gets a count of 0, and the articles under that
// number are left out: "a 3 2" becomes "a 3 0" and the article lines starting with 3 disappear.
std::string resetSortList(const std::string& content, const std::string& groupName) {
  std::vector<std::string> lines = splitLines(content, kListLineBuffer);
  std::string out;
  out.reserve(content.size() + 2);
  std::optional<int32_t> dropped;
  size_t i = eachGroupLine(lines, [&](const std::string& line) {
    GroupLine g = parseGroupLine(line);
    if (!g.fileNumber || !g.count) {
      out += line;  // not a group line: kept as it is
    } else if (g.name == groupName) {
      appendMadeLine(out, formatGroupLine(g.name, *g.fileNumber, 0));
      if (!dropped) dropped = g.fileNumber;
    } else {
      appendMadeLine(out, formatGroupLine(g.name, *g.fileNumber, *g.count));
    }
  });
  appendMadeLine(out, "\n");
  // When the group was not found, dropped is empty and all article lines are kept.
  for (; i < lines.size(); ++i)
    if (!dropped || firstNumber(lines[i]) != dropped) out += lines[i];
  return out;
}

std::vector<Article> historyFromSortList(const std::string& content,
                                         const std::string& groupName) {
  std::vector<Article> history;
  std::vector<std::string> lines = splitLines(content, kHistoryLineBuffer);
  std::optional<int32_t> fileNumber;
  int32_t count = 0;
  bool found = false;
  size_t i = eachGroupLine(lines, [&](const std::string& line) {
    // Only the first line with the group's name counts; later ones are ignored.
    if (found) return;
    GroupLine g = parseGroupLine(line);
    if (g.name == groupName) {
      found = true;
      fileNumber = g.fileNumber;
      count = g.count.value_or(0);
    }
  });
  // Returning on a count below zero also matters for the loop below, where the cast to size_t
  // would make it an enormous limit.
  if (!fileNumber || count <= 0) return history;
  // At most count articles are taken, in file order: with a count of 2 and three matching lines,
  // the third is not read.
  for (; i < lines.size() && history.size() < size_t(count); ++i) {
    if (firstNumber(lines[i]) != fileNumber) continue;
    history.push_back(parseArticleLine(lines[i]).article);
  }
  return history;
}

// Adds the articles behind all existing ones and raises the group's count to match. A number
// already in the file wins over groupNumber: with "a 3 5" in the file, groupNumber 8 and two
// articles, the line becomes "a 3 7" and the new article lines start with 3.
std::string appendToSortList(const std::string& content, const std::string& groupName,
                             int32_t groupNumber, const std::vector<Article>& articles) {
  size_t kept = 0;
  // This must be the same test as in the loop that writes the articles, as historyFromSortList
  // reads no further than the count.
  for (const Article& a : articles)
    if (!a.messageId.empty()) ++kept;
  std::vector<std::string> lines = splitLines(content, kListLineBuffer);
  std::string out;
  size_t grow = 0;
  for (const Article& a : articles)
    grow += a.messageId.size() + a.subject.size() + (a.references ? a.references->size() : 6) + 64;
  out.reserve(content.size() + groupName.size() + grow + 32);
  std::optional<int32_t> fileNumber;
  size_t i = eachGroupLine(lines, [&](const std::string& line) {
    GroupLine g = parseGroupLine(line);
    if (!fileNumber && g.name == groupName && g.fileNumber) {
      fileNumber = g.fileNumber;
      appendMadeLine(out, formatGroupLine(g.name, *g.fileNumber, addCount(g.count.value_or(0), kept)));
    } else {
      out += line;
    }
  });
  // A group new to the file gets its line at the end of the first section, before the empty line
  // is written.
  if (!fileNumber) {
    fileNumber = groupNumber;
    appendMadeLine(out, formatGroupLine(groupName, groupNumber, addCount(0, kept)));
  }
  appendMadeLine(out, "\n");
  for (; i < lines.size(); ++i) out += lines[i];
  for (const Article& a : articles)
    if (!a.messageId.empty()) appendMadeLine(out, formatArticleLine(*fileNumber, a));
  return out;
}

namespace {

// What a line may carry as a Message-ID: "<...>", no blanks or controls, at most 250.
bool plausibleMessageId(const std::string& id) {
  // The length is tested first so that front() and back() have a character to look at.
  if (id.size() < 3 || id.size() > 250 || id.front() != '<' || id.back() != '>') return false;
  for (unsigned char c : id)
    if (c <= ' ' || c >= 127) return false;
  return true;
}

}  // namespace

// Accepts two forms: "12 00000000000000ab" for an accepted article, and the same behind "waiting "
// with a Message-ID after it. Anything else gives no value.
std::optional<PostedLine> parsePostedLine(std::string line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  unsigned long id = 0;
  unsigned long long print = 0;
  int idAt = 0;
  PostedLine out;
  if (line.compare(0, 8, "waiting ") == 0) {
    // sscanf does not count %n in its result, so two conversions are the full number here. An idAt
    // still at 0 shows that the scan stopped before the Message-ID's place.
    if (std::sscanf(line.c_str(), "waiting %lu %llx %n", &id, &print, &idAt) < 2 || idAt == 0)
      return std::nullopt;
    out.messageId = line.substr(size_t(idAt));
    if (!plausibleMessageId(out.messageId)) return std::nullopt;
  } else if (std::sscanf(line.c_str(), "%lu %llx", &id, &print) == 2) {
    out.accepted = true;
  } else {
    return std::nullopt;
  }
  out.recordId = uint32_t(id);
  out.print = print;
  return out;
}

std::string formatPostedLine(const PostedLine& line) {
  char head[64];
  // The Message-ID is added outside the buffer because its length varies. For a 32-bit record id
  // the longest head is 8 + 10 + 1 + 16 + 1 = 36 characters, well within 64.
  std::snprintf(head, sizeof head, line.accepted ? "%lu %016llx" : "waiting %lu %016llx ",
                static_cast<unsigned long>(line.recordId), line.print);
  return head + (line.accepted ? std::string() : line.messageId) + "\n";
}

}  // namespace zn
