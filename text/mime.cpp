// MIME decoding for the handheld. Every decoder works in one pass and never makes text
// longer than it arrived, except where noted; decodeBody holds the size in the end.
#include "text/mime.h"

#include <cstring>
#include <vector>

#include "lib/base/ascii.h"
#include "text/charset.h"
#include "text/header_fields.h"

namespace zn {

const char kAttachmentNotice[] = "\r\n<-- Attatchment removed by zennet -->\r\n";

namespace {

constexpr size_t npos = std::string::npos;

int base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

bool startsWithText(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && sameLetters(s.substr(0, prefix.size()), prefix);
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Raw text outside encoded words: valid UTF-8 is decoded, anything else kept.
void appendLiteral(std::string_view text, std::string& out) {
  if (!hasHighBytes(text) || !appendUtf8As1252(text, out)) out.append(text);
}

// The bytes of an encoded word's text; false for a malformed one.
bool decodeWordText(char encoding, std::string_view text, std::string& bytes) {
  bytes.clear();
  if (encoding == 'q' || encoding == 'Q') {
    for (size_t i = 0; i < text.size(); ++i) {
      char c = text[i];
      if (c == '_') {
        bytes += ' ';
      } else if (c == '=') {
        if (i + 2 >= text.size()) return false;
        int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
        if (hi < 0 || lo < 0) return false;
        bytes += char(hi * 16 + lo);
        i += 2;
      } else {
        bytes += c;
      }
    }
    return true;
  }
  std::optional<std::string> decoded = decodeBase64Text(text, true);
  if (!decoded) return false;
  bytes = std::move(*decoded);
  return true;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

// ---------------------------------------------------------------- header values

namespace {

// An encoded word =?charset?encoding?text?= at raw[at], its text decoded into bytes; the
// charset name and the text hold no '?' or blank.
struct EncodedWord {
  const Charset* charset = nullptr;
  size_t end = 0;  // past its "?="; when it is not one: where to look on from
};

bool readEncodedWord(std::string_view raw, size_t at, std::string& bytes, EncodedWord& w) {
  const size_t q1 = at + 2;
  size_t q2 = q1;
  while (q2 < raw.size() && q2 - q1 <= 40 && raw[q2] != '?' && !isBlank(raw[q2])) ++q2;
  if (q2 + 2 >= raw.size() || raw[q2] != '?' || raw[q2 + 2] != '?') {
    w.end = q2 > q1 ? q2 : q1;
    return false;
  }
  const char encoding = raw[q2 + 1];
  w.charset = findCharset(raw.substr(q1, q2 - q1));
  const size_t textStart = q2 + 3;
  size_t q3 = textStart;
  while (q3 < raw.size() && raw[q3] != '?' && !isBlank(raw[q3])) ++q3;
  const bool wellFormed = q3 + 1 < raw.size() && raw[q3] == '?' && raw[q3 + 1] == '=' &&
                          (encoding == 'B' || encoding == 'b' || encoding == 'Q' || encoding == 'q');
  if (!wellFormed || !w.charset ||
      !decodeWordText(encoding, raw.substr(textStart, q3 - textStart), bytes)) {
    w.end = q2 + 1;
    return false;
  }
  w.end = q3 + 2;
  return true;
}

// A run of adjacent encoded words in one charset, converted together so that a
// character split between two words comes out whole.
class EncodedRun {
 public:
  EncodedRun(const std::string& raw, std::string& out) : raw_(raw), out_(out) {}
  bool open() const { return charset_ != nullptr; }
  void add(const EncodedWord& w, size_t start, const std::string& bytes) {
    if (charset_ != w.charset) {
      flush();
      charset_ = w.charset;
      start_ = start;
    }
    bytes_ += bytes;
    end_ = w.end;
  }
  // The run converted; the words as they stood when their bytes are not of that charset.
  void flush() {
    if (!charset_) return;
    const size_t from = out_.size();
    if (!appendAs1252(*charset_, bytes_, out_, Lenient::No))
      out_.append(raw_, start_, end_ - start_);
    // A decoded line break or NUL would break the records and list files.
    for (size_t i = from; i < out_.size(); ++i)
      if (static_cast<unsigned char>(out_[i]) < 0x20) out_[i] = out_[i] == '\0' ? '?' : ' ';
    charset_ = nullptr;
    bytes_.clear();
  }

 private:
  const std::string& raw_;
  std::string& out_;
  const Charset* charset_ = nullptr;
  std::string bytes_;
  size_t start_ = 0, end_ = 0;
};

}  // namespace

std::string decodeHeaderText(const std::string& raw) {
  if (raw.find("=?") == npos && !hasHighBytes(raw)) return raw;
  std::string out;
  out.reserve(raw.size());
  EncodedRun run(raw, out);
  std::string word;
  size_t literalFrom = 0, at = 0;
  while ((at = raw.find("=?", at)) != npos) {
    EncodedWord w;
    if (!readEncodedWord(raw, at, word, w)) {
      at = w.end;
      continue;
    }
    // Blanks between two encoded words are no text.
    std::string_view gap = std::string_view(raw).substr(literalFrom, at - literalFrom);
    if (!run.open() || !trim(gap).empty()) {
      run.flush();
      appendLiteral(gap, out);
    }
    run.add(w, at, word);
    literalFrom = at = w.end;
  }
  run.flush();
  appendLiteral(std::string_view(raw).substr(literalFrom), out);
  return out;
}

// ---------------------------------------------------------------- transfer encodings

std::optional<std::string> decodeBase64Text(std::string_view text, bool whole) {
  std::string out;
  out.reserve(text.size() / 4 * 3 + 3);
  uint32_t group = 0;
  int have = 0;
  bool padded = false;
  for (char c : text) {
    if (c == ' ' || c == '\n' || c == '\t' || c == '\r') continue;
    if (c == '=') {
      padded = true;
      continue;
    }
    int v = base64Value(c);
    if (v < 0 || padded) return std::nullopt;
    group = group << 6 | uint32_t(v);
    if (++have == 4) {
      out += char(group >> 16);
      out += char(group >> 8);
      out += char(group);
      group = 0;
      have = 0;
    }
  }
  // What is left of a last group: padded or not, if the text arrived whole.
  if (have == 1) return whole ? std::nullopt : std::optional<std::string>(out);
  if (whole && have == 2) out += char(group >> 4);
  if (whole && have == 3) {
    out += char(group >> 10);
    out += char(group >> 2);
  }
  return out;
}

std::string decodeQuotedPrintable(std::string_view text, bool whole) {
  std::string out;
  out.reserve(text.size());
  size_t line = 0;
  while (line <= text.size()) {
    size_t lf = text.find('\n', line);
    bool last = lf == npos;
    std::string_view content = text.substr(line, last ? npos : lf - line);
    // Blanks at a line end were added on the way; a final '=' is a soft line break.
    while (!content.empty() && isBlank(content.back())) content.remove_suffix(1);
    bool soft = !content.empty() && content.back() == '=';
    if (soft) content.remove_suffix(1);
    for (size_t i = 0; i < content.size(); ++i) {
      char c = content[i];
      if (c == '=') {
        int hi = i + 1 < content.size() ? hexValue(content[i + 1]) : -1;
        int lo = i + 2 < content.size() ? hexValue(content[i + 2]) : -1;
        if (hi >= 0 && lo >= 0) {
          out += char(hi * 16 + lo);
          i += 2;
          continue;
        }
        // An escape cut off at the end of what arrived is dropped.
        if (!whole && last && i + 3 > content.size()) break;
      }
      out += c;
    }
    if (last) break;
    if (!soft) out += '\n';
    line = lf + 1;
  }
  return out;
}

// ---------------------------------------------------------------- format=flowed

std::string joinFlowed(std::string_view text, bool delSp) {
  std::string out;
  out.reserve(text.size());
  size_t depth = 0;
  bool open = false;  // a flowed paragraph goes on into the next line
  size_t line = 0;
  while (line <= text.size()) {
    size_t lf = text.find('\n', line);
    bool last = lf == npos;
    std::string_view content = text.substr(line, last ? npos : lf - line);
    size_t quotes = 0;
    while (quotes < content.size() && content[quotes] == '>') ++quotes;
    std::string_view rest = content.substr(quotes);
    if (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);  // space-stuffing
    bool signature = rest == "-- ";
    if (open && quotes != depth) {
      out += '\n';
      open = false;
    }
    if (!open) {
      out.append(quotes, '>');
      if (quotes > 0) out += ' ';
    }
    bool flowed = !signature && !rest.empty() && rest.back() == ' ';
    if (flowed && delSp) rest.remove_suffix(1);
    out.append(rest);
    depth = quotes;
    open = flowed && !last;
    if (last) break;
    if (!open) out += '\n';
    line = lf + 1;
  }
  return out;
}

// ---------------------------------------------------------------- HTML

namespace {

struct NamedEntity {
  const char* name;
  char32_t c;
};

const NamedEntity kEntities[] = {
    {"amp", '&'},        {"lt", '<'},          {"gt", '>'},         {"quot", '"'},
    {"apos", '\''},      {"nbsp", 0xA0},       {"euro", 0x20AC},    {"copy", 0xA9},
    {"reg", 0xAE},       {"trade", 0x2122},    {"hellip", 0x2026},  {"ndash", 0x2013},
    {"mdash", 0x2014},   {"laquo", 0xAB},      {"raquo", 0xBB},     {"lsquo", 0x2018},
    {"rsquo", 0x2019},   {"ldquo", 0x201C},    {"rdquo", 0x201D},   {"bdquo", 0x201E},
    {"szlig", 0xDF},     {"auml", 0xE4},       {"ouml", 0xF6},      {"uuml", 0xFC},
    {"Auml", 0xC4},      {"Ouml", 0xD6},       {"Uuml", 0xDC},      {"eacute", 0xE9},
    {"egrave", 0xE8},    {"ecirc", 0xEA},      {"agrave", 0xE0},    {"aacute", 0xE1},
    {"ccedil", 0xE7},    {"Eacute", 0xC9},     {"iacute", 0xED},    {"oacute", 0xF3},
    {"uacute", 0xFA},    {"ntilde", 0xF1},     {"deg", 0xB0},       {"middot", 0xB7},
    {"bull", 0x2022},    {"pound", 0xA3},      {"sect", 0xA7},      {"times", 0xD7},
};

const char* const kBlockTags[] = {"p",  "div", "li", "tr", "h1", "h2",         "h3",
                                  "h4", "h5",  "h6", "ul", "ol", "blockquote", "table",
                                  "hr", "pre", "dd", "dt", "title"};

void newline(std::string& out, size_t& blankRun) {
  while (!out.empty() && out.back() == ' ') out.pop_back();
  if (out.empty() || blankRun >= 2) return;
  out += '\n';
  ++blankRun;
}

// The value of attribute name in a tag's text, quoted or not.
std::string attribute(std::string_view tag, std::string_view name) {
  for (size_t i = 0; i + name.size() < tag.size(); ++i) {
    if (!sameLetters(tag.substr(i, name.size()), name)) continue;
    if (i > 0 && !isBlank(tag[i - 1]) && tag[i - 1] != '\n') continue;
    size_t j = i + name.size();
    while (j < tag.size() && isBlank(tag[j])) ++j;
    if (j >= tag.size() || tag[j] != '=') continue;
    ++j;
    while (j < tag.size() && isBlank(tag[j])) ++j;
    if (j >= tag.size()) return std::string();
    char quote = tag[j];
    if (quote == '"' || quote == '\'') {
      size_t close = tag.find(quote, j + 1);
      return std::string(tag.substr(j + 1, close == npos ? npos : close - j - 1));
    }
    size_t stop = j;
    while (stop < tag.size() && !isBlank(tag[stop]) && tag[stop] != '\n') ++stop;
    return std::string(tag.substr(j, stop - j));
  }
  return std::string();
}

// An entity at text[at] ('&'): appended and its length returned, or 0 if not one.
size_t entity(std::string_view text, size_t at, std::string& out) {
  size_t semi = text.find(';', at);
  if (semi == npos || semi - at > 12 || semi == at + 1) return 0;
  std::string_view name = text.substr(at + 1, semi - at - 1);
  if (name[0] == '#') {
    char32_t c = 0;
    bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
    std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty()) return 0;
    for (char d : digits) {
      int v = hex ? hexValue(d) : (d >= '0' && d <= '9' ? d - '0' : -1);
      if (v < 0) return 0;
      c = c * (hex ? 16 : 10) + char32_t(v);
      if (c > 0x10FFFF) return 0;
    }
    appendCodePoint(c == 0 ? U'?' : c, out);
    return semi - at + 1;
  }
  for (const NamedEntity& e : kEntities) {
    if (name == e.name) {
      appendCodePoint(e.c, out);
      return semi - at + 1;
    }
  }
  return 0;
}

bool tagNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The text of an HTML document as it is read, tag by tag and character by character.
class PlainText {
 public:
  explicit PlainText(size_t size) { out_.reserve(size); }

  // The tag or comment at html[i] ('<'); the position behind it.
  size_t tag(std::string_view html, size_t i) {
    if (html.compare(i, 4, "<!--") == 0) {
      size_t end = html.find("-->", i + 4);
      return end == npos ? html.size() : end + 3;
    }
    size_t close = html.find('>', i);
    if (close == npos) return html.size();
    std::string_view tag = html.substr(i + 1, close - i - 1);
    bool closing = !tag.empty() && tag[0] == '/';
    if (closing) tag.remove_prefix(1);
    size_t n = 0;
    while (n < tag.size() && tagNameChar(tag[n])) ++n;
    std::string_view name = tag.substr(0, n);
    if (!closing && (sameLetters(name, "script") || sameLetters(name, "style")))
      return behindEndTag(html, close + 1, name);
    if (sameLetters(name, "br")) lineBreak();
    else if (sameLetters(name, "a")) link(closing, tag.substr(n));
    else block(name, closing);
    return close + 1;
  }

  // The character or entity at html[i]; the position behind it.
  size_t character(std::string_view html, size_t i) {
    const char c = html[i];
    if (c == '&') {
      size_t used = entity(html, i, out_);
      if (used > 0) {
        blankRun_ = 0;
        return i + used;
      }
    }
    if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
      if (pre_ && c == '\n') {
        out_ += '\n';
      } else if (!out_.empty() && out_.back() != ' ' && out_.back() != '\n') {
        out_ += ' ';
      }
      return i + 1;
    }
    out_ += c;
    blankRun_ = 0;
    return i + 1;
  }

  std::string finish() {
    while (!out_.empty() && (out_.back() == ' ' || out_.back() == '\n')) out_.pop_back();
    return std::move(out_);
  }

 private:
  // A script or style element is skipped to its end tag, found without regard to case.
  static size_t behindEndTag(std::string_view html, size_t i, std::string_view name) {
    std::string endTag = "</" + std::string(name);
    size_t k = i;
    while (k < html.size() && !(html[k] == '<' && startsWithText(html.substr(k), endTag))) ++k;
    size_t gt = k < html.size() ? html.find('>', k) : npos;
    return gt == npos ? html.size() : gt + 1;
  }

  void lineBreak() {
    while (!out_.empty() && out_.back() == ' ') out_.pop_back();
    out_ += '\n';
    blankRun_ = 1;
  }

  // A link's target follows its text in brackets, unless it points into the page.
  void link(bool closing, std::string_view attributes) {
    if (!closing) {
      href_ = attribute(attributes, "href");
      return;
    }
    if (href_.empty() || href_[0] == '#') return;
    out_ += " [";
    for (size_t k = 0; k < href_.size();) {
      size_t used = href_[k] == '&' ? entity(href_, k, out_) : 0;
      if (used == 0) out_ += href_[k++];
      else k += used;
    }
    out_ += ']';
    href_.clear();
  }

  void block(std::string_view name, bool closing) {
    for (const char* blockTag : kBlockTags) {
      if (sameLetters(name, blockTag)) {
        if (sameLetters(name, "pre")) pre_ = !closing;
        newline(out_, blankRun_);
        return;
      }
    }
  }

  std::string out_, href_;
  size_t blankRun_ = 1;  // line breaks at the very start are dropped
  bool pre_ = false;
};

}  // namespace

std::string htmlToText(std::string_view html) {
  PlainText text(html.size());
  for (size_t i = 0; i < html.size();)
    i = html[i] == '<' ? text.tag(html, i) : text.character(html, i);
  return text.finish();
}

// ---------------------------------------------------------------- bodies

namespace {

// A Content-Type value; a Content-Disposition value has the same shape (its word in type).
struct MediaType {
  std::string type, subtype;  // lower case; empty when not given
  std::string charset, format, delsp, boundary;
  bool named = false;  // a name or filename parameter: a file's
};

MediaType parseMediaType(std::optional<std::string> value) {
  MediaType m;
  if (!value) return m;
  std::string_view v = *value;
  size_t semi = v.find(';');
  std::string_view full = trim(v.substr(0, semi));
  size_t slash = full.find('/');
  for (char c : full.substr(0, slash)) m.type += asciiLower(c);
  if (slash != npos)
    for (char c : trim(full.substr(slash + 1))) m.subtype += asciiLower(c);
  while (semi != npos) {
    size_t start = semi + 1;
    size_t eq = v.find('=', start);
    if (eq == npos) break;
    std::string name;
    for (char c : trim(v.substr(start, eq - start))) name += asciiLower(c);
    size_t valueStart = eq + 1;
    while (valueStart < v.size() && isBlank(v[valueStart])) ++valueStart;
    std::string value;
    if (valueStart < v.size() && v[valueStart] == '"') {
      size_t close = v.find('"', valueStart + 1);
      value = std::string(v.substr(valueStart + 1, close == npos ? npos : close - valueStart - 1));
      semi = close == npos ? npos : v.find(';', close);
    } else {
      semi = v.find(';', valueStart);
      value = std::string(trim(v.substr(valueStart, semi == npos ? npos : semi - valueStart)));
    }
    if (name == "charset") m.charset = value;
    else if (name == "format") m.format = value;
    else if (name == "delsp") m.delsp = value;
    else if (name == "boundary") m.boundary = value;
    else if (name == "name" || name == "filename" || name.compare(0, 5, "name*") == 0 ||
             name.compare(0, 9, "filename*") == 0)
      m.named = true;
  }
  return m;
}

enum class Transfer { Identity, QuotedPrintable, Base64, Unknown };

Transfer parseTransfer(const std::optional<std::string>& value) {
  if (!value) return Transfer::Identity;
  std::string_view v = trim(*value);
  if (sameLetters(v, "quoted-printable")) return Transfer::QuotedPrintable;
  if (sameLetters(v, "base64")) return Transfer::Base64;
  if (v.empty() || sameLetters(v, "7bit") || sameLetters(v, "8bit") || sameLetters(v, "binary"))
    return Transfer::Identity;
  return Transfer::Unknown;
}

// A UTF-8 sequence cut off at the end of what arrived.
size_t incompleteUtf8Tail(std::string_view s) {
  for (size_t back = 1; back <= 3 && back <= s.size(); ++back) {
    unsigned char b = static_cast<unsigned char>(s[s.size() - back]);
    if ((b & 0xC0) == 0x80) continue;
    size_t need = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
    return need > back ? back : 0;
  }
  return 0;
}

// One text part (LF line ends) decoded to Windows-1252 text; nullopt when its transfer
// encoding does not decode.
std::optional<std::string> decodeText(const MediaType& m, Transfer transfer,
                                      std::string_view text, bool whole) {
  std::string bytes;
  if (transfer == Transfer::Base64) {
    std::optional<std::string> decoded = decodeBase64Text(text, whole);
    if (!decoded) return std::nullopt;
    bytes.reserve(decoded->size());
    for (size_t i = 0; i < decoded->size(); ++i)  // CR LF to LF
      if (!((*decoded)[i] == '\r' && i + 1 < decoded->size() && (*decoded)[i + 1] == '\n'))
        bytes += (*decoded)[i];
    if (!bytes.empty() && bytes.back() == '\n') bytes.pop_back();
  } else if (transfer == Transfer::QuotedPrintable) {
    bytes = decodeQuotedPrintable(text, whole);
  } else {
    bytes = std::string(text);
  }
  std::string out;
  out.reserve(bytes.size());
  const Charset* cs = m.charset.empty() ? nullptr : findCharset(m.charset);
  if (cs) {
    std::string_view view(bytes);
    if (!whole && cs->codePage == 65001) view.remove_suffix(incompleteUtf8Tail(view));
    appendAs1252(*cs, view, out, Lenient::Yes);
  } else if (m.charset.empty()) {
    appendLiteral(bytes, out);
  } else {
    out = std::move(bytes);  // a charset we do not know
  }
  if (m.subtype == "html") out = htmlToText(out);
  if (sameLetters(m.format, "flowed")) out = joinFlowed(out, sameLetters(m.delsp, "yes"));
  return out;
}

// The line of a base64 run: long and nothing but the base64 alphabet.
bool base64Line(std::string_view line) {
  if (line.size() < 60) return false;
  for (char c : line)
    if (base64Value(c) < 0 && c != '=') return false;
  return true;
}

// Where a yEnc binary or a long base64 run begins in text (LF line ends), or npos.
size_t binaryStart(std::string_view text) {
  if (text.compare(0, 8, "=ybegin ") == 0) return 0;
  size_t y = text.find("\n=ybegin ");
  size_t limit = y == npos ? text.size() : y + 1;
  if (limit >= 8 * 61) {
    size_t runStart = 0, runLines = 0;
    for (size_t line = 0; line < limit;) {
      size_t lf = text.find('\n', line);
      size_t end = lf == npos ? text.size() : lf;
      if (base64Line(text.substr(line, end - line))) {
        if (runLines++ == 0) runStart = line;
        if (runLines >= 8) return runStart;
      } else {
        runLines = 0;
      }
      if (lf == npos) break;
      line = lf + 1;
    }
  }
  return y == npos ? npos : y + 1;
}

// What a body shows, in order: texts (LF line ends) and notices where files were.
struct Piece {
  bool notice;
  std::string text;
};
using Pieces = std::vector<Piece>;

bool showsText(const Pieces& pieces) {
  for (const Piece& p : pieces)
    if (!p.notice && !p.text.empty()) return true;
  return false;
}

// "begin", a mode of three or four octal digits and a file name, each after a blank.
bool uuBeginLine(std::string_view line) {
  if (line.compare(0, 6, "begin ") != 0) return false;
  size_t i = 6;
  while (i < line.size() && line[i] >= '0' && line[i] <= '7') ++i;
  if (i - 6 < 3 || i - 6 > 4 || i >= line.size() || line[i] != ' ') return false;
  return !trim(line.substr(i + 1)).empty();
}

// A line of uuencoded data: its first character gives how many bytes it holds, and it is
// as long as those bytes take (four characters for each three bytes or part of three).
bool uuDataLine(std::string_view line) {
  if (line.empty()) return false;
  for (char c : line)
    if (c < 0x20 || c > 0x60) return false;
  size_t bytes = size_t(line[0] - 0x20) & 0x3F;  // '`' stands for none
  return bytes > 0 && line.size() == 1 + (bytes + 2) / 3 * 4;
}

// A text's pieces: each uuencoded file in it (a begin line followed by a data line, up to
// its end line or the end of the text) gives way to a notice, the text around it stays;
// a yEnc binary or a long base64 run gives way to a notice with everything behind it.
void addText(std::string_view text, Pieces& out) {
  const size_t bin = binaryStart(text);
  const std::string_view head = text.substr(0, bin);
  size_t from = 0;  // the start of what no piece holds yet
  for (size_t line = 0; line < head.size();) {
    size_t lf = head.find('\n', line);
    if (lf == npos) break;
    const size_t next = lf + 1;
    size_t nextEnd = npos;
    if (uuBeginLine(head.substr(line, lf - line))) {
      nextEnd = head.find('\n', next);
      if (nextEnd == npos) nextEnd = head.size();
    }
    if (nextEnd == npos || !uuDataLine(head.substr(next, nextEnd - next))) {
      line = next;
      continue;
    }
    size_t after = head.size();  // where the text behind the file begins
    for (size_t l = nextEnd + 1; l < head.size();) {
      size_t f = head.find('\n', l);
      size_t e = f == npos ? head.size() : f;
      if (trim(head.substr(l, e - l)) == "end") {
        after = e == head.size() ? e : e + 1;
        break;
      }
      l = e + 1;
    }
    // The notice's own line ends stand for those around the file's lines.
    size_t before = line > from ? line - 1 : line;
    if (before > from) out.push_back({false, std::string(head.substr(from, before - from))});
    out.push_back({true, std::string()});
    from = line = after;
  }
  if (from < head.size()) out.push_back({false, std::string(head.substr(from))});
  if (bin != npos) out.push_back({true, std::string()});
}

std::optional<Pieces> decodeEntity(const MediaType& m, Transfer transfer, std::string_view text,
                                   bool whole, int depth);

bool fileType(const MediaType& m) {
  return m.type == "application" || m.type == "image" || m.type == "audio" || m.type == "video";
}

// One part of a multipart body.
struct Part {
  MediaType type;
  Transfer transfer;
  bool file;  // a picture, program or other file: given way to the notice
  std::string_view body;
  bool whole;  // not cut off
};

// The parts of a multipart body, each without the line end before its next delimiter;
// closed when the close delimiter arrived.
std::vector<std::string_view> splitMultipart(std::string_view text, const std::string& boundary,
                                             bool& closed) {
  const std::string delimiter = "--" + boundary;
  std::vector<std::string_view> raw;
  size_t partStart = npos;
  closed = false;
  for (size_t line = 0; line <= text.size() && !closed;) {
    size_t lf = text.find('\n', line);
    size_t end = lf == npos ? text.size() : lf;
    std::string_view content = text.substr(line, end - line);
    if (content.compare(0, delimiter.size(), delimiter) == 0) {
      std::string_view after = content.substr(delimiter.size());
      closed = after.compare(0, 2, "--") == 0;
      if (closed || trim(after).empty()) {
        if (partStart != npos) {
          size_t stop = line > partStart ? line - 1 : partStart;  // without its line end
          raw.push_back(text.substr(partStart, stop - partStart));
        }
        partStart = lf == npos ? text.size() : lf + 1;
      }
    }
    if (lf == npos) break;
    line = lf + 1;
  }
  if (partStart != npos && !closed) raw.push_back(text.substr(partStart));
  return raw;
}

// A part's header fields read; text/plain when it names no type.
Part readPart(std::string_view raw) {
  size_t blank = raw.compare(0, 1, "\n") == 0 ? 0 : raw.find("\n\n");
  std::string headers(blank == npos ? raw : raw.substr(0, blank + 1));
  Part p;
  p.body = blank == npos ? std::string_view() : raw.substr(blank == 0 ? 1 : blank + 2);
  p.type = parseMediaType(headerField(headers, "Content-Type"));
  if (p.type.type.empty()) p.type.type = "text", p.type.subtype = "plain";
  p.transfer = parseTransfer(headerField(headers, "Content-Transfer-Encoding"));
  MediaType disposition = parseMediaType(headerField(headers, "Content-Disposition"));
  p.file = p.type.type != "multipart" &&
           (fileType(p.type) || p.type.named || disposition.named ||
            disposition.type == "attachment");
  p.whole = true;
  return p;
}

// The parts of a multipart body, shown by its kind:
// - alternative: its text/plain part (else one of its multiparts that shows text, else
//   its text/html part made plain), and no notice;
// - signed: its signed part as a part of a mixed one; the signature is left out;
// - mixed, related and any other kind: every part in order, texts set apart by a blank
//   line, a notice in place of each file;
// - cut off (the close delimiter did not arrive): the part whose text it shows first (in
//   an alternative, the one it would show), as far as it arrived, then the notice.
std::optional<Pieces> decodeMultipart(const MediaType& m, std::string_view text, bool whole,
                                      int depth) {
  if (m.boundary.empty() || depth > 3) return std::nullopt;
  bool closed = false;
  const std::vector<std::string_view> raw = splitMultipart(text, m.boundary, closed);
  const Pieces noticeOnly{{true, std::string()}};
  if (raw.empty()) return whole ? std::nullopt : std::optional<Pieces>(noticeOnly);

  std::vector<Part> parts;
  for (std::string_view r : raw) parts.push_back(readPart(r));
  const bool cut = !whole && !closed;
  parts.back().whole = !cut;
  if (m.subtype == "signed") parts.resize(1);

  auto decodePart = [&](const Part& p) -> std::optional<Pieces> {
    std::optional<Pieces> d = decodeEntity(p.type, p.transfer, p.body, p.whole, depth + 1);
    if (d && p.type.type != "multipart" && !d->empty() && !d->back().notice) {
      std::string& t = d->back().text;
      while (!t.empty() && t.back() == '\n') t.pop_back();
      if (t.empty()) d->pop_back();
    }
    return d;
  };
  // The first part of those wanted that shows text.
  auto pick = [&](auto wanted) -> std::optional<Pieces> {
    for (const Part& p : parts) {
      if (p.file || !wanted(p)) continue;
      std::optional<Pieces> d = decodePart(p);
      if (d && showsText(*d)) return d;
    }
    return std::nullopt;
  };
  auto textPart = [](const char* subtype) {
    return [subtype](const Part& p) { return p.type.type == "text" && p.type.subtype == subtype; };
  };
  auto nested = [](const Part& p) { return p.type.type == "multipart"; };

  std::optional<Pieces> shown;
  if (m.subtype == "alternative") {
    shown = pick(textPart("plain"));
    if (!shown) shown = pick(nested);
    if (!shown) shown = pick(textPart("html"));
    if (!shown && !cut) return noticeOnly;
  } else if (cut) {
    shown = pick([](const Part&) { return true; });
  } else {
    shown = Pieces();
    for (const Part& p : parts) {
      std::optional<Pieces> d = p.file ? noticeOnly : decodePart(p);
      if (d) shown->insert(shown->end(), d->begin(), d->end());
    }
  }
  if (!cut) return shown;
  if (!shown) return noticeOnly;
  if (shown->empty() || !shown->back().notice) shown->push_back({true, std::string()});
  return shown;
}

std::optional<Pieces> decodeEntity(const MediaType& m, Transfer transfer, std::string_view text,
                                   bool whole, int depth) {
  if (m.type == "multipart") return decodeMultipart(m, text, whole, depth);
  if (fileType(m)) return Pieces{{true, std::string()}};
  if (transfer == Transfer::Unknown) return std::nullopt;
  std::optional<std::string> t = decodeText(m, transfer, text, whole);
  if (!t) return std::nullopt;
  Pieces pieces;
  addText(*t, pieces);
  return pieces;
}

// The blanked notice as it ends a body that fetchBody cut off at an attachment.
std::string blankedNotice() {
  std::string n = kAttachmentNotice;
  for (char& c : n)
    if (c == '\r') c = ' ';
  return n;
}

// The notice in decoded text (LF line ends): a line of its own.
std::string noticeLine() {
  std::string n;
  for (const char* c = kAttachmentNotice; *c; ++c)
    if (*c != '\r') n += *c;
  return n;
}

// Texts set apart by a blank line; a notice on a line of its own.
std::string joinPieces(const Pieces& pieces) {
  const std::string inTextNotice = noticeLine();
  std::string text;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (!pieces[i].notice && i > 0 && !pieces[i - 1].notice) text += "\n\n";
    text += pieces[i].notice ? inTextNotice : pieces[i].text;
  }
  return text;
}

// Decoded text (LF line ends) as a record's body: its line ends as blank LF, at most room
// bytes of it, then the notice (when given).
std::string recordText(const std::string& text, size_t room, const std::string& notice) {
  std::string out;
  out.reserve(text.size() + text.size() / 16 + notice.size());
  for (char c : text) {
    if (c == '\n') out += ' ';  // the CR, as a blank
    out += c == '\r' ? ' ' : c == '\0' ? '?' : c;  // a NUL would end the record's text
  }
  if (out.size() > room) out.resize(room);
  out += notice;
  return out;
}

bool onlyLineEnds(const std::string& text) {
  for (char c : text)
    if (c != '\n' && c != ' ') return false;
  return true;
}

}  // namespace

bool multipartBody(const std::string& headerBlock) {
  MediaType m = parseMediaType(headerField(headerBlock, "Content-Type"));
  return m.type == "multipart" && !m.boundary.empty();
}

std::string decodeBody(const std::string& headerBlock, const std::string& body, bool cutOff) {
  std::optional<std::string> typeField = headerField(headerBlock, "Content-Type");
  std::optional<std::string> transferField = headerField(headerBlock, "Content-Transfer-Encoding");
  const std::string notice = blankedNotice();

  // What arrived before a notice that cut it off.
  std::string_view content(body);
  bool endsInNotice = cutOff && content.size() >= notice.size() &&
                      content.compare(content.size() - notice.size(), npos, notice) == 0;
  if (endsInNotice) content.remove_suffix(notice.size());

  MediaType m = parseMediaType(typeField);
  Transfer transfer = parseTransfer(transferField);
  bool plainAscii = !hasHighBytes(content) && transfer == Transfer::Identity &&
                    (m.type.empty() || m.type == "text") && m.subtype != "html" &&
                    !sameLetters(m.format, "flowed");
  if (plainAscii && body.size() < 8 * 61 && body.find("=ybegin ") == npos &&
      body.find("begin ") == npos)
    return body;

  // The lines without the blanks that stand for their CRs.
  std::string lines;
  lines.reserve(content.size());
  for (size_t i = 0; i < content.size(); ++i) {
    if (content[i] == ' ' && i + 1 < content.size() && content[i + 1] == '\n') continue;
    lines += content[i];
  }

  std::optional<Pieces> decoded;
  if (!plainAscii) decoded = decodeEntity(m, transfer, lines, !cutOff, 0);
  Pieces pieces;
  if (decoded) {
    pieces = std::move(*decoded);
  } else {
    // Plain ASCII, or not decodable: as it arrived, unless a file gives way.
    addText(lines, pieces);
    if (pieces.size() == 1 && !pieces[0].notice) return body;
  }
  // Blank lines behind the last notice are no text.
  if (pieces.size() > 1 && !pieces.back().notice && onlyLineEnds(pieces.back().text))
    pieces.pop_back();
  const bool withNotice = endsInNotice || (!pieces.empty() && pieces.back().notice);
  if (!pieces.empty() && pieces.back().notice) pieces.pop_back();

  if (withNotice && body.size() < notice.size()) return body;
  std::string text = joinPieces(pieces);
  while (withNotice && !text.empty() && text.back() == '\n') text.pop_back();
  return recordText(text, withNotice ? body.size() - notice.size() : body.size(),
                    withNotice ? notice : std::string());
}

}  // namespace zn
