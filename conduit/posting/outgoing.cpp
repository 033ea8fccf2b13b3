/*
 * Turns a handheld record into the text sent to the news server. The raw bytes are split into four
 * texts, the reply key leads to a References value, and composeArticle joins header lines, an
 * empty line, the body and the closing dot. Handheld and user texts pass through headerText before
 * they enter a header line. The only state kept between calls is the counter behind new
 * Message-IDs.
 */
#include "conduit/posting/outgoing.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "conduit/store/list_format.h"
#include "lib/base/ascii.h"
#include "lib/base/files.h"
#include "lib/base/random.h"
#include "text/encoded_words.h"

namespace zn {

OutgoingArticle parseOutgoingRecord(const char* data, size_t size, uint32_t recordId) {
  OutgoingArticle a;
  a.recordId = recordId;
  // The order of these pointers is the order of the texts in the record.
  std::string* fields[] = {&a.subject, &a.body, &a.newsgroup, &a.replyKey};
  size_t pos = 0;
  for (std::string* f : fields) {
    if (pos >= size) break;
    const void* nul = std::memchr(data + pos, 0, size - pos);
    // A text without its NUL runs to the end of the data. pos then becomes size + 1, and the check
    // above ends the loop before size - pos could wrap around.
    size_t end = nul ? static_cast<size_t>(static_cast<const char*>(nul) - data) : size;
    f->assign(data + pos, end - pos);
    pos = end + 1;
  }
  return a;
}

std::optional<ReplyKey> parseReplyKey(const std::string& key) {
  // Only the first four characters are compared, so "none" followed by a line feed is a new
  // article too.
  if (key.compare(0, 4, "none") == 0) return std::nullopt;
  ReplyKey k;
  std::string_view s = key;
  if (!readKeyNumber(s, k.fileNumber) || !readKeyNumber(s, k.threadId) ||
      !readKeyNumber(s, k.threadPos))
    return std::nullopt;
  return k;
}

std::optional<std::string> lookupReferences(const std::string& sortlstPath, const ReplyKey& key) {
  std::string content;
  readWholeFile(sortlstPath, content);  // what was read before a read error still counts
  return referencesFromSortList(content, key.fileNumber, key.threadId, key.threadPos);
}

std::string headerText(const std::string& text) {
  std::string out = text;
  // Each character is replaced singly, so a CR LF pair leaves two blanks and the length stays the
  // same.
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string fromLine(const UserConfig& config) {
  std::string email = headerText(config.email);
  // Without an address the real name is dropped as well.
  if (email.empty()) return "From: ";
  if (config.realName.empty()) return "From: " + email;
  std::string name = headerText(config.realName);
  if (hasHighBytes(name)) {
    // An encoded word may not stand inside quotes: the whole name is encoded instead.
    std::string line = encodedHeader("From", name, true);
    // The encoded name may already be folded, so the column counts from its last line feed. If a
    // blank and the address no longer fit within kMaxHeaderLine, they go on a continuation line,
    // which must begin with a blank.
    size_t lastLine = line.rfind('\n');
    size_t column = line.size() - (lastLine == std::string::npos ? 0 : lastLine + 1);
    std::string address = "<" + email + ">";
    return line + (column + 1 + address.size() > kMaxHeaderLine ? "\r\n " : " ") + address;
  }
  std::string line = "From: \"";
  for (char c : name) {
    // Inside quotes these two need a backslash, or the name would end early: A"B becomes A\"B.
    if (c == '"' || c == '\\') line.push_back('\\');
    line.push_back(c);
  }
  return line + "\" <" + email + ">";
}

std::string dateLine(std::time_t utc) {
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
  // The names come from the fixed tables because strftime would follow the locale. tm_year counts
  // from 1900.
  std::snprintf(buf, sizeof buf, "Date: %s, %02d %s %04d %02d:%02d:%02d GMT", days[t.tm_wday % 7],
                t.tm_mday, months[t.tm_mon % 12], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
  return buf;
}

// The result matches what composeArticle sends, since it adds one more CRLF: "a" gives 1, and
// "a\nb\n" gives 3, the last line being empty.
int countLines(const std::string& body) {
  int lines = 1;
  for (size_t i = 1; i < body.size(); ++i)
    if (body[i] == '\n') ++lines;
  return lines;
}

std::string applyDotRule(const std::string& body) {
  std::string out;
  out.reserve(body.size() + 8);
  size_t start = 0;
  for (;;) {
    size_t lf = body.find('\n', start);
    size_t end = lf == std::string::npos ? body.size() : lf;
    // The CR is left out of the tests only; the appends starting at end copy it back. Thus
    // ".\r\n..x\n" becomes ",\r\n...x\n". A CR at the very end of the body counts too, as
    // composeArticle puts a CRLF after it.
    if (end > start && body[end - 1] == '\r') --end;
    if (end - start == 1 && body[start] == '.') {
      out += ',';
    } else {
      if (end > start && body[start] == '.') out += '.';
      out.append(body, start, end - start);
    }
    if (lf == std::string::npos) {
      out.append(body, end, std::string::npos);
      return out;
    }
    out.append(body, end, lf + 1 - end);
    start = lf + 1;
  }
}

namespace {

constexpr char kNoDomain[] = "zennet.invalid";
// What the domain may take of RFC 5536's 250 octets beside "<zn.", the time (16), ".",
// the counter (8), ".", the random bits (16), "@" and ">".
constexpr size_t kMaxDomain = 250 - 48;

bool validLabel(std::string_view label) {
  if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
    return false;
  // Plain ASCII ranges keep the result independent of the locale, which isalnum would not.
  for (char c : label)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'))
      return false;
  return true;
}

}  // namespace

std::string messageIdDomain(const std::string& email) {
  std::string_view e = email;
  while (!e.empty() && blank(e.back())) e.remove_suffix(1);
  size_t at = e.rfind('@');
  if (at == std::string_view::npos) return kNoDomain;
  std::string_view domain = e.substr(at + 1);
  if (domain.size() > kMaxDomain) return kNoDomain;
  size_t labels = 0;
  std::string_view last;
  // Walks the labels from left to right, so last ends as the top-level one: "news.example.org"
  // gives three labels and "org". An empty domain, a doubled dot or a trailing dot yields an empty
  // label and so the fallback.
  for (std::string_view rest = domain;;) {
    size_t dot = rest.find('.');
    last = rest.substr(0, dot);
    if (!validLabel(last)) return kNoDomain;
    ++labels;
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  // A top-level domain is never all digits: "10.0.0.1" is an address, not a name.
  if (labels < 2 || last.find_first_not_of("0123456789") == std::string_view::npos)
    return kNoDomain;
  return std::string(domain);
}

std::string formatMessageId(std::time_t now, uint32_t counter, uint64_t random,
                            const std::string& domain) {
  char local[64];
  // At most 45 characters and the NUL, so local has room. Only the random part is padded: time
  // 255, counter 1 and random 10 give "zn.ff.1.000000000000000a".
  std::snprintf(local, sizeof local, "zn.%llx.%lx.%016llx",
                static_cast<unsigned long long>(now), static_cast<unsigned long>(counter),
                static_cast<unsigned long long>(random));
  return "<" + std::string(local) + "@" + domain + ">";
}

std::optional<std::string> newMessageId(const UserConfig& config, std::time_t now) {
  // Starts at 0 in every process, so IDs from different runs are told apart by the time and the
  // random bits. Being atomic, it gives concurrent callers different values.
  static std::atomic<uint32_t> counter{0};
  unsigned char bytes[8];
  if (!systemRandomBytes(bytes, sizeof bytes)) return std::nullopt;
  uint64_t random = 0;
  for (unsigned char b : bytes) random = random << 8 | b;
  return formatMessageId(now, counter++, random, messageIdDomain(config.email));
}

std::string composeArticle(const UserConfig& config, const OutgoingArticle& article,
                           const std::optional<std::string>& references, std::time_t now,
                           const std::string& messageId) {
  std::string a;
  a += fromLine(config) + "\r\n";
  a += "Newsgroups: " + headerText(article.newsgroup) + "\r\n";
  // headerText has to run first: applied afterwards, it would turn the line breaks of a folded
  // header into blanks.
  a += encodedHeader("Subject", headerText(article.subject)) + "\r\n";
  a += dateLine(now) + "\r\n";
  if (!messageId.empty()) a += "Message-ID: " + headerText(messageId) + "\r\n";
  if (references && !references->empty()) a += "References: " + headerText(*references) + "\r\n";
  a += "X-Newsreader: Zennet 1.5 PalmPilot newsreader\r\n";
  if (hasHighBytes(article.body)) {
    a += "MIME-Version: 1.0\r\n";
    a += "Content-Type: text/plain; charset=windows-1252\r\n";
    a += "Content-Transfer-Encoding: 8bit\r\n";
  }
  a += "Lines: " + std::to_string(countLines(article.body)) + "\r\n";
  a += "\r\n";
  // The added CRLF puts the closing dot on a line of its own even when the body lacks a final line
  // feed: "Hi" is sent as "Hi", CRLF, ".", CRLF. The dot rule must be applied before that
  // terminator is appended, or it would become a comma.
  a += applyDotRule(article.body) + "\r\n";
  a += ".\r\n";
  return a;
}

}  // namespace zn
