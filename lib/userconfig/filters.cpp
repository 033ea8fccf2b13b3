/*
 * Turns filter rules into the text of filters.dat and back, and tests an article's subject and
 * sender against them. Reading goes from readFilters through parseFilters to parseFilterLine,
 * writing from writeFilters through formatFilters to formatFilterLine, and validFilterRule guards
 * both ways. FilterSet is built from the same rules but keeps its own copies with the text already
 * folded. Its matching folds the header values in the same way, so a plain byte comparison there
 * ignores case.
 */
#include "lib/userconfig/filters.h"

#include <filesystem>
#include <system_error>

#include "lib/base/ascii.h"
#include "lib/base/system.h"

namespace zn {

namespace {

// The order must follow the enumerators of FilterHeader: parsing casts the position found here to
// the enum, and formatting uses the enum as the index. The same holds for the kinds below and
// FilterKind.
constexpr const char* kHeaderNames[] = {"Subject", "From", "Either"};
constexpr const char* kKindNames[] = {"contains", "thread"};

// An empty name passes, because it stands for every newsgroup. A literal "*" must not: it would be
// written like the empty name and come back as a rule for every newsgroup.
bool validNewsgroup(const std::string& name) {
  if (name == "*") return false;
  for (char c : name)
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') return false;
  return true;
}

// On failure out holds the part decoded so far, so callers must drop it.
bool unescape(std::string_view field, std::string& out) {
  out.clear();
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\') {
      out += field[i];
      continue;
    }
    // Moves on to the byte after the backslash; a backslash that ends the field has none and makes
    // the field malformed.
    if (++i == field.size()) return false;
    switch (field[i]) {
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      default: return false;
    }
  }
  return true;
}

std::string escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
  return out;
}

// index is set only when a name matches, and case does not count, so "subject" finds "Subject".
template <size_t N>
bool nameIndex(std::string_view field, const char* const (&names)[N], size_t& index) {
  for (size_t i = 0; i < N; ++i)
    if (sameLetters(field, names[i])) {
      index = i;
      return true;
    }
  return false;
}

// The lower case of a Windows-1252 letter; other bytes as they are.
unsigned char lowerByte(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c + 0x20;
  // Accented capitals lie 0x20 below their small letters as in ASCII, so C4 becomes E4. D7 is the
  // multiplication sign and stays as it is.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
  switch (c) {
    case 0x8A: return 0x9A;  // S caron
    case 0x8C: return 0x9C;  // OE
    case 0x8E: return 0x9E;  // Z caron
    case 0x9F: return 0xFF;  // Y diaeresis
    default: return c;
  }
}

bool blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

bool validFilterRule(const FilterRule& rule) {
  // The limit applies to the unescaped text; its escaped field in the file can be up to twice as
  // long.
  if (rule.text.empty() || rule.text.size() > kMaxFilterTextBytes) return false;
  if (rule.kind == FilterKind::Thread && rule.header != FilterHeader::Subject) return false;
  return validNewsgroup(rule.newsgroup);
}

// The result is built in a local rule, so the caller's rule is unchanged when the line is refused.
bool parseFilterLine(std::string_view line, FilterRule& rule) {
  std::string_view fields[4];
  // Only the first three tabs separate fields. A raw tab after them belongs to the text, and
  // unescape lets it through.
  for (int i = 0; i < 3; ++i) {
    const size_t tab = line.find('\t');
    if (tab == std::string_view::npos) return false;
    fields[i] = line.substr(0, tab);
    line.remove_prefix(tab + 1);
  }
  fields[3] = line;
  FilterRule r;
  size_t header, kind;
  if (!nameIndex(fields[0], kHeaderNames, header) || !nameIndex(fields[1], kKindNames, kind))
    return false;
  r.header = FilterHeader(header);
  r.kind = FilterKind(kind);
  if (fields[2] != "*") r.newsgroup = std::string(fields[2]);
  // An empty field is malformed and does not mean every newsgroup; only "*" does, and it leaves
  // the name empty.
  if (r.newsgroup.empty() && fields[2] != "*") return false;
  if (!unescape(fields[3], r.text) || !validFilterRule(r)) return false;
  rule = std::move(r);
  return true;
}

std::string formatFilterLine(const FilterRule& rule) {
  return std::string(kHeaderNames[size_t(rule.header)]) + '\t' + kKindNames[size_t(rule.kind)] +
         '\t' + (rule.newsgroup.empty() ? std::string("*") : rule.newsgroup) + '\t' +
         escape(rule.text);
}

std::vector<FilterRule> parseFilters(std::string_view content, size_t* skipped) {
  std::vector<FilterRule> rules;
  size_t bad = 0;
  bool first = true;
  // Only accepted rules count towards the limit. Once it is reached the rest is not looked at, so
  // malformed lines there are missing from the skipped count.
  while (!content.empty() && rules.size() < kMaxFilterRules) {
    size_t end = content.find('\n');
    std::string_view line = content.substr(0, end);
    // A last line without LF gives npos; substr has then taken all that remains, and emptying
    // content ends the loop.
    content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Any version number is accepted, but only on the first line; further down the same text
    // counts as a malformed line.
    const bool versionLine = first && line.rfind("Zennet filters ", 0) == 0;
    first = false;
    if (versionLine || line.empty() || line[0] == '#') continue;
    FilterRule rule;
    if (parseFilterLine(line, rule))
      rules.push_back(std::move(rule));
    else
      ++bad;
  }
  if (skipped) *skipped = bad;
  return rules;
}

std::string formatFilters(const std::vector<FilterRule>& rules) {
  std::string out = std::string(kFiltersVersionLine) + "\r\n";
  size_t written = 0;
  for (const FilterRule& rule : rules) {
    // Compares the rules written, not the rules seen, so invalid ones do not use up the limit.
    if (written == kMaxFilterRules) break;
    if (!validFilterRule(rule)) continue;
    out += formatFilterLine(rule) + "\r\n";
    ++written;
  }
  return out;
}

FiltersRead readFilters(const std::string& path, std::vector<FilterRule>& rules) {
  rules.clear();
  std::string content;
  if (!readWholeFile(path, content, kMaxFiltersFileBytes)) {
    // Something in the file's place that cannot be opened (a folder, a locked file) is
    // not a missing file.
    std::error_code ec;
    const bool present = std::filesystem::exists(hostPath(path), ec);
    return present || ec ? FiltersRead::Unreadable : FiltersRead::Missing;
  }
  rules = parseFilters(content);
  return FiltersRead::Read;
}

bool writeFilters(const std::string& path, const std::vector<FilterRule>& rules,
                  FileSystem& files) {
  return replaceFile(files, path, formatFilters(rules));
}

std::string foldFilterText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    // Sharp s grows to two bytes, so the result can be longer than the input: "Straße" and
    // "STRASSE" both fold to "strasse".
    if (c == 0xDF)
      out += "ss";
    else
      out += char(lowerByte(c));
  }
  return out;
}

// The result is a view into the caller's bytes, which must outlive it. "Re: RE : Offer " loses
// "Re:", then "RE :", then the blank at the end, and gives "Offer". "Reply" stays whole, since no
// colon follows its first two letters.
std::string_view subjectWithoutReplyPrefixes(std::string_view s) {
  for (;;) {
    size_t i = 0;
    while (i < s.size() && blank(s[i])) ++i;
    s.remove_prefix(i);
    if (s.size() < 3 || asciiLower(s[0]) != 'r' || asciiLower(s[1]) != 'e') break;
    size_t j = 2;
    while (j < s.size() && blank(s[j])) ++j;
    if (j == s.size() || s[j] != ':') break;
    s.remove_prefix(j + 1);
  }
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

FilterSet::FilterSet(const std::vector<FilterRule>& rules) {
  for (const FilterRule& r : rules) {
    if (!validFilterRule(r)) continue;
    std::string folded = foldFilterText(
        r.kind == FilterKind::Thread ? subjectWithoutReplyPrefixes(r.text) : r.text);
    // A thread rule whose text is only "Re:" has nothing left here. Kept, it would equal every
    // article with an empty subject.
    if (folded.empty()) continue;
    rules_.push_back({r.header, r.kind, r.newsgroup, std::move(folded)});
  }
}

bool FilterSet::appliesIn(const std::string& newsgroup) const {
  for (const Prepared& r : rules_)
    if (r.newsgroup.empty() || sameLetters(r.newsgroup, newsgroup)) return true;
  return false;
}

bool FilterSet::matches(const std::string& newsgroup, std::string_view subject,
                        std::string_view from) const {
  if (rules_.empty()) return false;
  const std::string foldedSubject = foldFilterText(subject);
  const std::string foldedFrom = foldFilterText(from);
  // The stripped subject is worked out at most once a call, and only when a thread rule applies in
  // this newsgroup.
  std::string thread;
  bool threadDone = false;
  for (const Prepared& r : rules_) {
    if (!r.newsgroup.empty() && !sameLetters(r.newsgroup, newsgroup)) continue;
    if (r.kind == FilterKind::Thread) {
      if (!threadDone) {
        // Here folding comes before stripping, in the constructor after it. Both orders agree,
        // because prefixes are found in either case and folding leaves blanks and colons alone.
        thread = std::string(subjectWithoutReplyPrefixes(foldedSubject));
        threadDone = true;
      }
      // A thread rule needs the whole subject to be equal; the contains rules below search for a
      // part.
      if (thread == r.folded) return true;
      continue;
    }
    // A rule for Either is excluded by neither of these two conditions, so it is tried on the
    // subject and then on the sender.
    if (r.header != FilterHeader::From && foldedSubject.find(r.folded) != std::string::npos)
      return true;
    if (r.header != FilterHeader::Subject && foldedFrom.find(r.folded) != std::string::npos)
      return true;
  }
  return false;
}

}  // namespace zn
