/*
 * Pins down the text form of filter rules and how a set of them is matched against a message's
 * group, subject and sender. Rules go below a version line, one per line, as four fields split by
 * tabs. Reading drops bad lines and keeps the good ones, and a write that fails has to leave the
 * earlier file in place. The matching table builds its rules in memory and needs no file.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "lib/base/system.h"
#include "lib/userconfig/filters.h"
#include "tests/support/failing_files.h"
#include "tests/support/temp_dir.h"

using namespace zn;

namespace {

// An empty group stands for all newsgroups and is written as * in the file. Nothing is checked
// here, so a test can also build a rule the parser refuses, such as a thread rule on From.
FilterRule rule(FilterHeader h, FilterKind k, const std::string& group, const std::string& text) {
  FilterRule r;
  r.header = h;
  r.kind = k;
  r.newsgroup = group;
  r.text = text;
  return r;
}

const FilterHeader kSubject = FilterHeader::Subject, kFrom = FilterHeader::From,
                   kEither = FilterHeader::Either;
const FilterKind kContains = FilterKind::Contains, kThread = FilterKind::Thread;

TEST(Filters, RulesRoundTripThroughTheFile) {
  // The third text holds a real tab, backslash, line feed and carriage return, which need escapes
  // because tabs split fields and line ends split rules. Its tail is a backslash and the letter t,
  // which must not come back as a tab. The last text ends in two blanks that no trimming may take.
  // The e stands in a literal of its own, or the compiler would read it as one more hex digit.
  const std::vector<FilterRule> rules = {
      rule(kSubject, kContains, "", "Gr\xFC\xDF" "e"),
      rule(kFrom, kContains, "de.test", "spam@example.org"),
      rule(kEither, kContains, "", "a\tb\\c\nd\re \\t"),
      rule(kSubject, kThread, "comp.lang.c", "Why  "),
  };
  zntest::TempDir dir;
  const std::string path = dir.file("filters.dat");
  ASSERT_TRUE(writeFilters(path, rules));
  const std::string bytes = zntest::readFileBytes(path);
  EXPECT_EQ(bytes,
            "Zennet filters 1\r\n"
            "Subject\tcontains\t*\tGr\xFC\xDF" "e\r\n"
            "From\tcontains\tde.test\tspam@example.org\r\n"
            "Either\tcontains\t*\ta\\tb\\\\c\\nd\\re \\\\t\r\n"
            "Subject\tthread\tcomp.lang.c\tWhy  \r\n");
  std::vector<FilterRule> back;
  EXPECT_EQ(readFilters(path, back), FiltersRead::Read);
  EXPECT_EQ(back, rules);
}

TEST(Filters, MalformedLinesAreSkippedOneByOne) {
  struct Case {
    const char* line;
    bool valid;
  };
  const Case cases[] = {
      {"Subject\tcontains\t*\tx", true},
      {"subject\tCONTAINS\t*\tx", true},  // keywords in any case
      {"From\tcontains\t*\tx\ty", true},  // a further tab belongs to the text
      {"Subject\tcontains\t*\t", false},  // no text
      {"Subject\tcontains\tx", false},     // three fields
      {"Body\tcontains\t*\tx", false},
      {"Subject\tbegins\t*\tx", false},
      {"From\tthread\t*\tx", false},      // thread only on Subject
      {"Either\tthread\t*\tx", false},
      {"Subject\tcontains\t\tx", false},  // no newsgroup
      {"Subject\tcontains\tde test\tx", false},
      {"Subject\tcontains\t*\tx\\", false},  // escape cut off
      {"Subject\tcontains\t*\tx\\q", false},
      {"Subject contains * x", false},
  };
  std::string content = "Zennet filters 1\n";
  size_t good = 0;
  for (const Case& c : cases) {
    FilterRule r;
    EXPECT_EQ(parseFilterLine(c.line, r), c.valid) << c.line;
    content += std::string(c.line) + "\n";
    good += c.valid;
  }
  // The blank line and the # line give no rule, and they don't count as skipped either.
  content += "\n# a comment\n";
  content += "Subject\tcontains\t*\t" + std::string(kMaxFilterTextBytes + 1, 'x') + "\n";
  // A text of exactly the limit is taken, one byte more is not. As the last line it also shows
  // that a missing line end loses no rule.
  content += "Subject\tcontains\t*\t" + std::string(kMaxFilterTextBytes, 'x');  // no line end
  size_t skipped = 0;
  const std::vector<FilterRule> rules = parseFilters(content, &skipped);
  EXPECT_EQ(rules.size(), good + 1);
  // Of the 14 cases 3 are valid, so 11 are skipped, and the overlong text makes 12. Kept are those
  // 3 and the text of maximum length.
  EXPECT_EQ(skipped, std::size(cases) - good + 1);
  EXPECT_EQ(rules[2].text, "x\ty");
  EXPECT_EQ(rules.back().text.size(), kMaxFilterTextBytes);
}

TEST(Filters, EmptyMissingUnreadableAndCappedFiles) {
  zntest::TempDir dir;
  // The list starts with a rule in it, so that a cleared list can be told from an untouched one.
  std::vector<FilterRule> rules = {rule(kSubject, kContains, "", "old")};
  EXPECT_EQ(readFilters(dir.file("filters.dat"), rules), FiltersRead::Missing);
  EXPECT_TRUE(rules.empty());

  zntest::writeFileBytes(dir.file("empty.dat"), "");
  // An empty file has no version line, yet it counts as read with no rules, unlike an absent one.
  EXPECT_EQ(readFilters(dir.file("empty.dat"), rules), FiltersRead::Read);
  EXPECT_TRUE(rules.empty());

  std::filesystem::create_directory(hostPath(dir.file("folder.dat")));
  rules = {rule(kSubject, kContains, "", "old")};
  EXPECT_EQ(readFilters(dir.file("folder.dat"), rules), FiltersRead::Unreadable);
  EXPECT_TRUE(rules.empty());

  std::vector<FilterRule> many;
  for (size_t i = 0; i < kMaxFilterRules + 20; ++i)
    many.push_back(rule(kSubject, kContains, "", "rule " + std::to_string(i)));
  std::string content = std::string(kFiltersVersionLine) + "\n";
  for (const FilterRule& r : many) content += formatFilterLine(r) + "\n";
  rules = parseFilters(content);
  ASSERT_EQ(rules.size(), kMaxFilterRules);
  EXPECT_EQ(rules.back().text, "rule " + std::to_string(kMaxFilterRules - 1));
  // The writer keeps the same cap, and leaves out what no reader would take.
  many.insert(many.begin(), rule(kFrom, kThread, "", "x"));
  // The refused rule sits in front: if it used up a place under the cap, the last good rule would
  // be cut and the lists would differ.
  EXPECT_EQ(parseFilters(formatFilters(many)), rules);
}

TEST(Filters, AFailedWriteLeavesTheOldFile) {
  zntest::TempDir dir;
  const std::string path = dir.file("filters.dat");
  const std::vector<FilterRule> old = {rule(kSubject, kContains, "", "old")};
  ASSERT_TRUE(writeFilters(path, old));
  zntest::FailingFiles failing(zntest::FailingFiles::Fault::kWrite);
  EXPECT_FALSE(writeFilters(path, {rule(kSubject, kContains, "", "new")}, failing));
  std::vector<FilterRule> back;
  EXPECT_EQ(readFilters(path, back), FiltersRead::Read);
  EXPECT_EQ(back, old);
}

TEST(Filters, Matching) {
  struct Case {
    const char* name;
    FilterRule rule;
    const char* group;
    const char* subject;  // decoded, as the handheld shows it
    const char* from;
    bool matches;
  };
  // Case can't be folded by one fixed offset: 0x8A pairs with 0x9A but 0x9F with 0xFF, while 0xD7
  // and 0xF7 lie 0x20 apart like many pairs and still differ. The byte 0xDF equals ss. A thread
  // rule drops each leading re with its colon from its own text and from the subject, then
  // compares the whole: " RE:re :Re:PARTY " comes down to party, but "Re: x y" is not x.
  const Case cases[] = {
      {"subjectContains", rule(kSubject, kContains, "", "cheap"), "a", "Buy CHEAP pills", "", true},
      {"subjectNotFrom", rule(kSubject, kContains, "", "cheap"), "a", "Hello", "cheap@x", false},
      {"fromContains", rule(kFrom, kContains, "", "Spam@Example"), "a", "Hi",
       "Bot <spam@example.org>", true},
      {"fromNotSubject", rule(kFrom, kContains, "", "spam"), "a", "spam", "Ann <ann@x>", false},
      {"eitherSubject", rule(kEither, kContains, "", "foo"), "a", "a FOO b", "Ann", true},
      {"eitherFrom", rule(kEither, kContains, "", "foo"), "a", "x", "Foo Bar", true},
      {"eitherNeither", rule(kEither, kContains, "", "foo"), "a", "x", "y", false},
      {"accentsAnyCase", rule(kSubject, kContains, "", "GR\xDC\xDF" "E"), "a", "Gr\xFC\xDF" "e",
       "", true},
      {"sharpSAsDoubleS", rule(kSubject, kContains, "", "GR\xDCSSE"), "a", "gr\xFC\xDF" "e", "",
       true},
      {"otherAccentDiffers", rule(kSubject, kContains, "", "gr\xFB"), "a", "Gr\xFC\xDF" "e", "",
       false},
      {"caronAndOe", rule(kSubject, kContains, "", "\x8A\x8C\x8E\x9F"), "a", "x\x9A\x9C\x9E\xFFy",
       "", true},
      {"timesIsNoLetter", rule(kSubject, kContains, "", "\xD7"), "a", "\xF7", "", false},
      {"threadReRe", rule(kSubject, kThread, "", "x"), "a", "Re: Re: x", "", true},
      {"threadPrefixForms", rule(kSubject, kThread, "", "Party"), "a", " RE:re :Re:PARTY ", "",
       true},
      {"threadItself", rule(kSubject, kThread, "", "Re: party"), "a", "party", "", true},
      {"threadIsWhole", rule(kSubject, kThread, "", "x"), "a", "Re: x y", "", false},
      {"threadNotReply", rule(kSubject, kThread, "", "x"), "a", "Fwd: x", "", false},
      {"threadReady", rule(kSubject, kThread, "", "ready"), "a", "Re: ready", "", true},
      {"threadNoSubject", rule(kSubject, kThread, "", "x"), "a", "", "x", false},
      {"oneGroup", rule(kSubject, kContains, "de.test", "x"), "de.test", "x", "", true},
      {"oneGroupAnyCase", rule(kSubject, kContains, "De.Test", "x"), "de.test", "x", "", true},
      {"otherGroup", rule(kSubject, kContains, "de.test", "x"), "de.test.x", "x", "", false},
  };
  for (const Case& c : cases) {
    const FilterSet set({c.rule});
    EXPECT_EQ(set.matches(c.group, c.subject, c.from), c.matches) << c.name;
    // The expected value hangs on the case name: a rule for one newsgroup applies in each case but
    // otherGroup. Renaming that case, or adding another whose group differs from its rule, needs a
    // change here.
    EXPECT_EQ(set.appliesIn(c.group), c.rule.newsgroup.empty() || std::string(c.name) != "otherGroup")
        << c.name;
  }
  EXPECT_TRUE(FilterSet().empty());
  EXPECT_FALSE(FilterSet().matches("a", "x", "y"));
}

}  // namespace
