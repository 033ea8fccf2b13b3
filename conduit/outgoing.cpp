/*
 * Turns a record written on the handheld into the text sent to the news server. postOutgoing
 * parses the record, then its reply key, looks up the parent's references in sortlst.dat when
 * there is a key, and passes everything to composeArticle. Header values taken from the handheld
 * or the configuration go through headerText, and the body goes through applyDotRule, so neither
 * can break the framing of the article.
 */
#include "conduit/outgoing.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "conduit/platform.h"

namespace zn {

OutgoingArticle parseOutgoingRecord(const char* data, size_t size, uint32_t recordId) {
  OutgoingArticle a;
  a.recordId = recordId;
  // The order here is the order of the texts in the record.
  std::string* fields[] = {&a.subject, &a.body, &a.newsgroup, &a.replyKey};
  size_t pos = 0;
  for (std::string* f : fields) {
    if (pos >= size) break;
    const void* nul = std::memchr(data + pos, 0, size - pos);
    // A text without its NUL takes the rest of the record; pos then lies past size and the
    // remaining fields stay empty.
    size_t end = nul ? static_cast<size_t>(static_cast<const char*>(nul) - data) : size;
    f->assign(data + pos, end - pos);
    pos = end + 1;
  }
  return a;
}

namespace {
// Reads a decimal number at s, skipping leading blanks and line feeds as scanf does.
bool readNumber(const char*& s, long& out) {
  while (*s == ' ' || *s == '\n' || *s == '\r' || *s == '\t') ++s;
  char* end = nullptr;
  out = std::strtol(s, &end, 10);
  // strtol leaves end at s when it finds no number, which is the only sign of failure.
  if (end == s) return false;
  s = end;
  return true;
}
}  // namespace

std::optional<ReplyKey> parseReplyKey(const std::string& key) {
  // Only the first four characters count. An empty key passes this test but then fails at the
  // first number, with the same result; "3\n10\n1\n" gives 3, 10 and 1.
  if (key.compare(0, 4, "none") == 0) return std::nullopt;
  ReplyKey k;
  const char* s = key.c_str();
  if (!readNumber(s, k.fileNumber) || !readNumber(s, k.threadId) || !readNumber(s, k.threadPos))
    return std::nullopt;
  return k;
}

namespace {
// One line of any length, without its line feed; false at the end of the file.
bool readLine(std::FILE* f, std::string& line) {
  line.clear();
  // An int, so that the byte 0xFF stays distinct from EOF.
  int c;
  bool any = false;
  while ((c = std::fgetc(f)) != EOF) {
    any = true;
    if (c == '\n') return true;
    line.push_back(static_cast<char>(c));
  }
  // True for a last line that lacks its line feed, so it is not lost.
  return any;
}
}  // namespace

std::optional<std::string> lookupReferences(const std::string& sortlstPath, const ReplyKey& key) {
  std::FILE* f = openFile(sortlstPath, "rb");
  if (!f) return std::nullopt;
  std::string line;
  bool inArticles = false;
  std::optional<std::string> result;
  while (readLine(f, line)) {
    if (!inArticles) {
      // The file is opened in binary mode and readLine strips only the line feed, so an empty line
      // ending in CR LF arrives as "\r".
      if (line.empty() || line == "\r") inArticles = true;
      continue;
    }
    const char* s = line.c_str();
    long n[4];
    if (!readNumber(s, n[0]) || !readNumber(s, n[1]) || !readNumber(s, n[2])) continue;
    if (n[0] != key.fileNumber || n[1] != key.threadId || n[2] != key.threadPos) continue;
    // The fifth field is the parent's Message-ID; its References stand between the
    // line's first two double quotes.
    std::string messageId;
    // The fourth number is read only to step over it. If it is missing, messageId stays empty.
    if (readNumber(s, n[3])) {
      while (*s == ' ') ++s;
      const char* e = s;
      while (*e && *e != ' ') ++e;
      messageId.assign(s, e);
    }
    std::string refs = "(null)";
    size_t q1 = line.find('"');
    if (q1 != std::string::npos) {
      size_t q2 = line.find('"', q1 + 1);
      refs = line.substr(q1 + 1, q2 == std::string::npos ? std::string::npos : q2 - q1 - 1);
    }
    // No separator is added, because stored references bring their own final blank: "<m1> " and
    // "<m2>" give "<m1> <m2>". The first matching line wins.
    result = refs == "(null)" ? messageId : refs + messageId;
    break;
  }
  std::fclose(f);
  return result;
}

std::string headerText(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

std::string fromLine(const UserConfig& config) {
  std::string email = headerText(config.email);
  if (email.empty()) return "From: ";
  if (config.realName.empty()) return "From: " + email;
  std::string line = "From: \"";
  for (char c : headerText(config.realName)) {
    // Inside the quoted name, a quote or backslash needs a backslash before it, or the name would
    // end early.
    if (c == '"' || c == '\\') line.push_back('\\');
    line.push_back(c);
  }
  return line + "\" <" + email + ">";
}

std::string dateLine(std::time_t utc) {
  // Fixed English names, since the date must not follow the locale of the PC.
  static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm t{};
#ifdef _WIN32
  gmtime_s(&t, &utc);
#else
  gmtime_r(&utc, &t);
#endif
  char buf[64];
  std::snprintf(buf, sizeof buf, "Date: %s, %02d %s %04d %02d:%02d:%02d GMT", days[t.tm_wday % 7],
                t.tm_mday, months[t.tm_mon % 12], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
  return buf;
}

// "a\nb" and "a\n" both give 2; an empty body gives 1.
int countLines(const std::string& body) {
  int lines = 1;
  for (size_t i = 1; i < body.size(); ++i)
    if (body[i] == '\n') ++lines;
  return lines;
}

std::string applyDotRule(const std::string& body) {
  std::string out = body;
  // Moving one character at a time lets neighbouring matches share a CR LF: in "\r\n.\r\n.\r\n"
  // both dots are replaced, at i = 0 and i = 3. The length never changes.
  for (size_t i = 0; i + 5 <= out.size(); ++i) {
    if (out.compare(i, 5, "\r\n.\r\n") == 0) out[i + 2] = ',';
  }
  return out;
}

std::string composeArticle(const UserConfig& config, const OutgoingArticle& article,
                           const std::optional<std::string>& references, std::time_t now) {
  std::string a;
  a += fromLine(config) + "\r\n";
  a += "Newsgroups: " + headerText(article.newsgroup) + "\r\n";
  a += "Subject: " + headerText(article.subject) + "\r\n";
  a += dateLine(now) + "\r\n";
  // An empty value, as from a remembered line without a Message-ID, gets no header line.
  if (references && !references->empty()) a += "References: " + headerText(*references) + "\r\n";
  a += "X-Newsreader: Zennet 1.5 PalmPilot newsreader\r\n";
  a += "Lines: " + std::to_string(countLines(article.body)) + "\r\n";
  a += "\r\n";
  // The rule also covers a "." line at the very start or end of the body, where the
  // header separator or the final line end supply the CR LF around it.
  std::string framed = applyDotRule("\r\n" + article.body + "\r\n");
  // Skips the CR LF put in front for the rule, as the header separator is already written. A body
  // of "." is framed as "\r\n.\r\n", becomes "\r\n,\r\n" and is appended as ",\r\n". The final
  // line end also puts the closing "." on a line of its own.
  a.append(framed, 2, std::string::npos);
  a += ".\r\n";
  return a;
}

}  // namespace zn
