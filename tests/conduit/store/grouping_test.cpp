// Subject threads: the rules of sameThread in order, and the numbers assignThreads gives.
#include <gtest/gtest.h>

#include "conduit/store/grouping.h"
#include "tests/support/store/store_world.h"

using namespace zn;

namespace {

// Builds articles by hand, runs them through sameThread and assignThreads, and checks the answers,
// mostly from tables whose what text names the failing row. Thread results are reduced to Placed
// rows, so one comparison covers order, thread and position. Each AssignThreads test has its own
// StoreWorld, whose handheld counts the yields. The two bytes of kMark matter: equal subjects are
// compared whole, so Hello behind kMark and behind xx differ, while the Re: rule reads from the
// third character, whatever the first two are.
const std::string kMark = "\x95 ";

// Without refs the article has no references at all, which the cases keep apart from blank ones
// such as "   ". Thread and position stay at their defaults, since assignThreads is what gives
// them.
Article art(const std::string& id, const std::string& subject,
            std::optional<std::string> refs = std::nullopt) {
  Article a;
  a.messageId = id;
  a.subject = subject;
  a.references = std::move(refs);
  return a;
}

// An article as an earlier run left it, already numbered. Such entries go into the history, not
// among the fresh articles.
Article remembered(const std::string& id, const std::string& subject, int32_t thread,
                   int32_t pos, std::optional<std::string> refs = std::nullopt) {
  Article a = art(id, subject, std::move(refs));
  a.threadId = thread;
  a.threadPos = pos;
  return a;
}

// A missing message ID outranks everything, even equal subjects. References match in two ways: the
// other article's ID anywhere in the text, so "x<b>y" refers to <b>, or a blank-separated word of
// a's found in b's. "<p><q>" is one word and is not in "<q>", so that pair stays apart.
TEST(SameThread, RulesInOrder) {
  struct Case {
    const char* what;
    Article a, b;
    bool same;
  } cases[] = {
      {"no message ID on a", art("", kMark + "X"), art("<b>", kMark + "X"), false},
      {"no message ID on b", art("<a>", kMark + "X"), art("", kMark + "X"), false},
      {"a refers to b", art("<a>", kMark + "X", "<z> <b>"), art("<b>", kMark + "Y"), true},
      {"b refers to a", art("<a>", kMark + "X"), art("<b>", kMark + "Y", "<a>"), true},
      {"reference as a substring", art("<a>", kMark + "X", "x<b>y"), art("<b>", kMark + "Y"),
       true},
      {"equal subjects", art("<a>", kMark + "Hello"), art("<b>", kMark + "Hello"), true},
      {"marker differs", art("<a>", kMark + "Hello"), art("<b>", "xxHello"), false},
      {"a is Re: of b", art("<a>", kMark + "Re: Hello"), art("<b>", kMark + "Hello"), true},
      {"b is Re: of a", art("<a>", kMark + "Hello"), art("<b>", kMark + "Re: Hello"), true},
      {"RE: is not Re:", art("<a>", kMark + "RE: Hello"), art("<b>", kMark + "Hello"), false},
      {"re: is not Re:", art("<a>", kMark + "re: Hello"), art("<b>", kMark + "Hello"), false},
      {"Re:Hello lacks the blank", art("<a>", kMark + "Re:Hello"), art("<b>", kMark + "Hello"),
       false},
      {"only one Re: is removed", art("<a>", kMark + "Re: Re: Hello"),
       art("<b>", kMark + "Re: Hello"), false},
      {"both Re:", art("<a>", kMark + "Re: Hello"), art("<b>", kMark + "Re: Hellx"), false},
      {"Unknown has no marker", art("<a>", "Re: nknown"), art("<b>", "Unknown"), false},
      {"Unknown from its third character", art("<a>", "UnRe: known"), art("<b>", "Unknown"),
       true},
      {"shared reference word", art("<a>", kMark + "X", "<p>  <q>"),
       art("<b>", kMark + "Y", "<q> <r>"), true},
      {"words only from a's references", art("<a>", kMark + "X", "<p><q>"),
       art("<b>", kMark + "Y", "<q>"), false},
      {"no shared word", art("<a>", kMark + "X", "<p> <q>"), art("<b>", kMark + "Y", "<r>"),
       false},
      {"references on one side only", art("<a>", kMark + "X", "<p>"),
       art("<b>", kMark + "Y"), false},
      {"blank references have no words", art("<a>", kMark + "X", "   "),
       art("<b>", kMark + "Y", " "), false},
      {"nothing in common", art("<a>", kMark + "X"), art("<b>", kMark + "Y"), false},
  };
  // Asked in one direction only, so a rule that must hold both ways needs a row for each, as with
  // Re: on a and Re: on b.
  for (const Case& c : cases) EXPECT_EQ(sameThread(c.a, c.b), c.same) << c.what;
}

struct Placed {
  std::string id;
  int32_t thread, pos;
  bool operator==(const Placed& o) const {
    return id == o.id && thread == o.thread && pos == o.pos;
  }
};
// GoogleTest finds this through Placed's own namespace and prints a failed row as, say, "<r2>
// 12/-1" instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Placed& p) {
  return os << p.id << " " << p.thread << "/" << p.pos;
}

std::vector<Placed> placed(const std::vector<Article>& v) {
  std::vector<Placed> out;
  for (const Article& a : v) out.push_back({a.messageId, a.threadId, a.threadPos});
  return out;
}

TEST(AssignThreads, Cases) {
  struct Case {
    const char* what;
    std::vector<Article> fresh;  // newest first
    // Order matters here: the first match decides the thread, and only entries from there on
    // decide the position. A match at 2 followed by -4 and 5 in the same thread gives -5, while a
    // -30 before the match is ignored.
    std::vector<Article> history;
    // New threads start at base + max and count down, where base is the largest remembered thread
    // plus one, or 1 without history. With 40 remembered and a maximum of 3 that is 41 + 3 = 44.
    int32_t max;
    // In a new thread positions count up from 0; in a remembered one they go down from its lowest,
    // so the first of two replies gets -1 and the second -2.
    std::vector<Placed> expected;
  } cases[] = {
      {"Re: Hello joins Hello in one new thread",
       {art("<2>", kMark + "Re: Hello"), art("<1>", kMark + "Hello")},
       {},
       10,
       {{"<2>", 11, 0}, {"<1>", 11, 1}}},
      {"new threads count down from base + maximum",
       {art("<c>", kMark + "C"), art("<b>", kMark + "B"), art("<a>", kMark + "A")},
       {},
       5,
       {{"<c>", 6, 0}, {"<b>", 5, 0}, {"<a>", 4, 0}}},
      {"base is one above the largest remembered thread",
       {art("<n>", kMark + "N")},
       {remembered("<h1>", kMark + "H", 40, 0), remembered("<h2>", kMark + "I", 7, 0)},
       3,
       {{"<n>", 44, 0}}},
      {"replies join a remembered thread at -1 and -2",
       {art("<r2>", kMark + "X", "<root>"), art("<r1>", kMark + "Y", "<root>")},
       {remembered("<root>", kMark + "Topic", 12, 0)},
       5,
       {{"<r2>", 12, -1}, {"<r1>", 12, -2}}},
      {"the lowest position after the match counts",
       {art("<r>", kMark + "Re: Topic")},
       {remembered("<x>", kMark + "Other", 3, -9), remembered("<root>", kMark + "Topic", 12, 2),
        remembered("<o>", kMark + "Z", 12, -4), remembered("<p>", kMark + "W", 12, 5)},
       5,
       {{"<r>", 12, -5}}},
      {"positions before the match do not count",
       {art("<r>", kMark + "Re: Topic")},
       {remembered("<early>", kMark + "E", 12, -30), remembered("<root>", kMark + "Topic", 12, 1)},
       5,
       {{"<r>", 12, 0}}},
      {"the first matching history entry wins",
       {art("<r>", kMark + "Topic", "<b>")},
       {remembered("<a>", kMark + "Topic", 8, 0), remembered("<b>", kMark + "Other", 9, 0)},
       5,
       {{"<r>", 8, -1}}},
      {"later members compare only with the thread's first article",
       {art("<3>", kMark + "A"), art("<2>", kMark + "Re: A"), art("<1>", kMark + "B", "<2>")},
       {},
       2,
       {{"<3>", 3, 0}, {"<2>", 3, 1}, {"<1>", 2, 0}}},
      {"an article without a message ID opens its own thread",
       {art("", kMark + "A"), art("<1>", kMark + "A")},
       {},
       1,
       {{"", 2, 0}, {"<1>", 1, 0}}},
      {"no articles", {}, {remembered("<h>", kMark + "H", 1, 0)}, 5, {}},
  };
  zntest::StoreWorld world;
  for (Case& c : cases) {
    std::vector<Article> out = assignThreads(c.fresh, c.history, c.max, world.handheld());
    EXPECT_EQ(placed(out), c.expected) << c.what;
  }
}

TEST(AssignThreads, YieldsBeforeEveryHistoryComparison) {
  zntest::StoreWorld world;
  // Subjects differ and there are no references, so equal subjects alone decide where each search
  // stops.
  std::vector<Article> history = {remembered("<h1>", kMark + "A", 1, 0),
                                  remembered("<h2>", kMark + "B", 2, 0),
                                  remembered("<h3>", kMark + "C", 3, 0)};
  // The first article matches the second entry (2 comparisons); the second matches none (3).
  assignThreads({art("<n1>", kMark + "B"), art("<n2>", kMark + "Z")}, history, 5,
                world.handheld());
  // An exact total: a yield left out, or one added outside the history search, fails here.
  EXPECT_EQ(world.handheld().yieldCount(), 5u);
}

TEST(AssignThreads, ExtremeNumbersStayInRange) {
  zntest::StoreWorld world;
  // Both limits at once: the next position would be INT32_MIN - 1, and a new thread would start
  // far above INT32_MAX.
  std::vector<Article> history = {remembered("<h>", kMark + "A", INT32_MAX, INT32_MIN)};
  auto out = assignThreads({art("<n>", kMark + "A"), art("<m>", kMark + "M")}, history,
                           INT32_MAX, world.handheld());
  // Stops the test on a wrong size, before the indexing below could read past the end.
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].threadId, INT32_MAX);
  EXPECT_EQ(out[0].threadPos, INT32_MIN);
  // At the limit the new thread gets the same number as the remembered one, although <m> matches
  // nothing.
  EXPECT_EQ(out[1].threadId, INT32_MAX);
}

}  // namespace
