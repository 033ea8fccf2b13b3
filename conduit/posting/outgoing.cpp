#include "conduit/posting/outgoing.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "conduit/store/list_format.h"
#include "lib/base/files.h"
#include "lib/base/random.h"

namespace zn {

OutgoingArticle parseOutgoingRecord(const char* data, size_t size, uint32_t recordId) {
  OutgoingArticle a;
  a.recordId = recordId;
  std::string* fields[] = {&a.subject, &a.body, &a.newsgroup, &a.replyKey};
  size_t pos = 0;
  for (std::string* f : fields) {
    if (pos >= size) break;
    const void* nul = std::memchr(data + pos, 0, size - pos);
    size_t end = nul ? static_cast<size_t>(static_cast<const char*>(nul) - data) : size;
    f->assign(data + pos, end - pos);
    pos = end + 1;
  }
  return a;
}

std::optional<ReplyKey> parseReplyKey(const std::string& key) {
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
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

namespace {

constexpr size_t kMaxHeaderLine = 78;
constexpr size_t kMaxEncodedWord = 75;
// Q rather than B: the handheld's text is mostly ASCII and stays readable that way.
constexpr char kWordOpen[] = "=?windows-1252?Q?";
constexpr char kWordClose[] = "?=";
constexpr size_t kWordOverhead = sizeof kWordOpen - 1 + sizeof kWordClose - 1;

bool eightBit(const std::string& s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) > 127) return true;
  return false;
}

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
  if (!eightBit(text)) return start + text;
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
      if (eightBit(word) || word.find("=?") != std::string::npos) {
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

std::string fromLine(const UserConfig& config) {
  std::string email = headerText(config.email);
  if (email.empty()) return "From: ";
  if (config.realName.empty()) return "From: " + email;
  std::string name = headerText(config.realName);
  if (eightBit(name)) {
    // An encoded word may not stand inside quotes: the whole name is encoded instead.
    std::string line = encodedHeader("From", name, true);
    size_t lastLine = line.rfind('\n');
    size_t column = line.size() - (lastLine == std::string::npos ? 0 : lastLine + 1);
    std::string address = "<" + email + ">";
    return line + (column + 1 + address.size() > kMaxHeaderLine ? "\r\n " : " ") + address;
  }
  std::string line = "From: \"";
  for (char c : name) {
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
  std::snprintf(buf, sizeof buf, "Date: %s, %02d %s %04d %02d:%02d:%02d GMT", days[t.tm_wday % 7],
                t.tm_mday, months[t.tm_mon % 12], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
  return buf;
}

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
  std::snprintf(local, sizeof local, "zn.%llx.%lx.%016llx",
                static_cast<unsigned long long>(now), static_cast<unsigned long>(counter),
                static_cast<unsigned long long>(random));
  return "<" + std::string(local) + "@" + domain + ">";
}

std::optional<std::string> newMessageId(const UserConfig& config, std::time_t now) {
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
  a += encodedHeader("Subject", headerText(article.subject)) + "\r\n";
  a += dateLine(now) + "\r\n";
  if (!messageId.empty()) a += "Message-ID: " + headerText(messageId) + "\r\n";
  if (references && !references->empty()) a += "References: " + headerText(*references) + "\r\n";
  a += "X-Newsreader: Zennet 1.5 PalmPilot newsreader\r\n";
  if (eightBit(article.body)) {
    a += "MIME-Version: 1.0\r\n";
    a += "Content-Type: text/plain; charset=windows-1252\r\n";
    a += "Content-Transfer-Encoding: 8bit\r\n";
  }
  a += "Lines: " + std::to_string(countLines(article.body)) + "\r\n";
  a += "\r\n";
  a += applyDotRule(article.body) + "\r\n";
  a += ".\r\n";
  return a;
}

}  // namespace zn
