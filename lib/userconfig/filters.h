// filters.dat: the articles a handheld user never wants, one rule a line, beside zn.dat.
// Read by the conduit once per HotSync; read, edited and written by the desktop program.
//
// The file is Windows-1252 text. Its first line is kFiltersVersionLine; every other line is
// a rule of four fields separated by tabs:
//   header    Subject, From or Either
//   kind      contains (the header holds the text) or thread (Subject only: the subject
//             without its "Re:" prefixes is the text)
//   newsgroup the one newsgroup the rule applies in, or * for every newsgroup
//   text      with \t, \n, \r and \\ standing for tab, LF, CR and backslash
// Blank lines and lines starting with # are passed over; a malformed line is skipped.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "lib/base/files.h"

namespace zn {

constexpr char kFiltersVersionLine[] = "Zennet filters 1";
// Readers take at most this many rules; later ones are ignored.
constexpr size_t kMaxFilterRules = 500;
// A rule's text has at least one and at most this many bytes.
constexpr size_t kMaxFilterTextBytes = 255;
// Readers look at no more than this many bytes of the file.
constexpr size_t kMaxFiltersFileBytes = 256 * 1024;

enum class FilterHeader { Subject, From, Either };
enum class FilterKind { Contains, Thread };

struct FilterRule {
  FilterHeader header = FilterHeader::Subject;
  FilterKind kind = FilterKind::Contains;
  std::string newsgroup;  // empty: every newsgroup
  std::string text;       // Windows-1252, as the handheld shows it
  bool operator==(const FilterRule& o) const {
    return header == o.header && kind == o.kind && newsgroup == o.newsgroup && text == o.text;
  }
};

// A rule the file can hold: a text of 1 to kMaxFilterTextBytes bytes, thread only on
// Subject, a newsgroup name without blanks, tabs or line ends (and not "*").
bool validFilterRule(const FilterRule& rule);

// One line (without its line end) as a rule; false when it is not a valid rule.
bool parseFilterLine(std::string_view line, FilterRule& rule);
std::string formatFilterLine(const FilterRule& rule);

// A file's content as its valid rules, at most kMaxFilterRules; skipped (when given)
// counts the malformed lines.
std::vector<FilterRule> parseFilters(std::string_view content, size_t* skipped = nullptr);
// The version line and the valid rules (at most kMaxFilterRules), CR LF line ends.
std::string formatFilters(const std::vector<FilterRule>& rules);

enum class FiltersRead { Read, Missing, Unreadable };
// Missing: no file, which is no rules. Unreadable: rules stays empty.
FiltersRead readFilters(const std::string& path, std::vector<FilterRule>& rules);
// Through replaceFile: false (old file untouched) when it cannot be written.
bool writeFilters(const std::string& path, const std::vector<FilterRule>& rules,
                  FileSystem& files = systemFiles());

// Windows-1252 text with its letters in one case (ASCII and the accented ones; "ß" as
// "ss"), for comparing without case.
std::string foldFilterText(std::string_view text);
// A subject without its leading "Re:" prefixes (any case, blanks around them) and
// without trailing blanks.
std::string_view subjectWithoutReplyPrefixes(std::string_view subject);

// Rules ready for matching decoded header values.
class FilterSet {
 public:
  FilterSet() = default;
  explicit FilterSet(const std::vector<FilterRule>& rules);
  bool empty() const { return rules_.empty(); }
  // Some rule applies in newsgroup.
  bool appliesIn(const std::string& newsgroup) const;
  // subject and from as the handheld shows them (decoded, without the subject's bullet).
  bool matches(const std::string& newsgroup, std::string_view subject,
               std::string_view from) const;

 private:
  struct Prepared {
    FilterHeader header;
    FilterKind kind;
    std::string newsgroup;
    std::string folded;
  };
  std::vector<Prepared> rules_;
};

}  // namespace zn
