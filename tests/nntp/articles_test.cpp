// GROUP, STAT and LAST.
#include <gtest/gtest.h>

#include "nntp/reply.h"
#include "tests/support/nntp/wire.h"
#include "tests/support/nntp/memory_net.h"

using zn::GroupSelection;
using zn::lineToken;
using zntest::kGreeting;
using zntest::RecordingEvents;
using zntest::Wire;
using Lines = std::vector<std::string>;

namespace {

// A reply to GROUP and what selectGroup() makes of it. The result is 1 when the group is selected,
// -1 when its last number equals the stored one, -2 when the server wants a login, and 0 for other
// failures.
struct GroupCase {
  const char* name;
  std::string reply;  // empty: the server hangs up
  // The number remembered from an earlier visit, nullopt if there is none. It is compared for
  // equality: 118 against 119 selects, 119 against 119 does not.
  std::optional<std::string> stored;
  int result;
  std::string lastNumber;
  std::string sent;
};

TEST(NntpSelectGroup, RepliesToGroup) {
  // After the code come the count 20, the first number 100, the last number 119 and the group
  // name.
  const std::string group211 = "211 20 100 119 comp.test\r\n";
  const GroupCase cases[] = {
      {"211", group211, std::nullopt, 1, "119", "GROUP comp.test\r\nSTAT 119\r\n"},
      {"211, other stored number", group211, std::string("118"), 1, "119",
       "GROUP comp.test\r\nSTAT 119\r\n"},
      {"211, stored number equal", group211, std::string("119"), -1, "", "GROUP comp.test\r\n"},
      {"480", "480 Authentication required for command\r\n", std::nullopt, -2, "",
       "GROUP comp.test\r\n"},
      {"411", "411 No such group comp.test\r\n", std::nullopt, 0, "", "GROUP comp.test\r\n"},
      {"211 with three blanks", "211 20 100 119\r\n", std::nullopt, 0, "",
       "GROUP comp.test\r\n"},
      {"no reply", "", std::nullopt, 0, "", "GROUP comp.test\r\n"},
  };
  for (const GroupCase& c : cases) {
    SCOPED_TRACE(c.name);
    Wire w;
    auto& s = w.server.nextConnection().send(kGreeting);
    // The STAT reply is scripted even for cases that end after GROUP; the comparison of sent shows
    // whether STAT went out.
    if (c.reply.empty())
      s.readLine().hangUp();
    else
      s.reply(c.reply).reply("223 119 <x@test> status\r\n");
    w.open();
    GroupSelection sel = w.conn.selectGroup("comp.test", c.stored);
    EXPECT_EQ(sel.result, c.result);
    EXPECT_EQ(sel.lastNumber, c.lastNumber);
    if (c.result == 1) {
      EXPECT_EQ(sel.startNumber, c.lastNumber);
    }
    // A single entry holding the full text, so an extra command or a second connection would fail
    // here.
    EXPECT_EQ(w.sent(), Lines{c.sent});
  }
}

// When the newest article is gone (cancelled, expired), the walk starts at the newest
// one that exists; only "no such article" replies send the search further down. Any other
// refusal of STAT, or none, fails the selection: the server's current article would not be
// the one the walk starts from, and the articles above it would be passed over for good.
TEST(NntpSelectGroup, StepsDownToTheNewestExistingArticle) {
  // Each case gives the GROUP reply, the answers to the STATs and the number the walk should start
  // at.
  struct Case {
    const char* name;
    std::string group;
    std::vector<std::string> stats;  // replies to the STATs, in order; "" hangs up
    std::string start;               // empty: the selection fails
    std::string sent;
  } cases[] = {
      {"newest cancelled", "211 2 1 3 g\r\n", {"423 No such article number 3\r\n", "223 2 <b@x> status\r\n"},
       "2", "STAT 3\r\nSTAT 2\r\n"},
      {"several missing at the top", "211 2 1 5 g\r\n",
       {"423 no\r\n", "430 no such article\r\n", "423 no\r\n", "223 2 <b@x>\r\n"}, "2",
       "STAT 5\r\nSTAT 4\r\nSTAT 3\r\nSTAT 2\r\n"},
      {"none left down to the first number", "211 0 2 4 g\r\n",
       {"423 no\r\n", "423 no\r\n", "423 no\r\n"}, "4", "STAT 4\r\nSTAT 3\r\nSTAT 2\r\n"},
      {"STAT not understood", "211 2 1 3 g\r\n", {"500 What?\r\n"}, "", "STAT 3\r\n"},
      {"STAT refused with another 4xx", "211 2 1 3 g\r\n", {"411 not in a newsgroup\r\n"}, "",
       "STAT 3\r\n"},
      {"hang-up at STAT", "211 2 1 3 g\r\n", {""}, "", "STAT 3\r\n"},
      {"other refusal further down", "211 2 1 3 g\r\n", {"423 no\r\n", "503 timeout\r\n"}, "",
       "STAT 3\r\nSTAT 2\r\n"},
      {"hang-up further down", "211 2 1 3 g\r\n", {"423 no\r\n", ""}, "", "STAT 3\r\nSTAT 2\r\n"},
      {"numbers that are not numbers", "211 2 a 3x g\r\n", {"423 no\r\n"}, "3x", "STAT 3x\r\n"},
  };
  // In "several missing at the top" the range is 1 to 5: STAT 5, 4 and 3 are refused with 423 or
  // 430, and 2 exists, so the start is 2. In "none left" the search stops at the first number, 2,
  // and falls back to the last number, 4. "3x" cannot be counted down, so one refusal leaves it as
  // the start.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Wire w;
    auto& s = w.server.nextConnection().send(kGreeting).reply(c.group);
    for (const std::string& r : c.stats) {
      if (r.empty())
        s.readLine().hangUp();
      else
        s.reply(r);
    }
    w.open();
    // The stored "1" differs from the last number in each case, so the early return with -1 does
    // not interfere.
    GroupSelection sel = w.conn.selectGroup("g", std::string("1"));
    EXPECT_EQ(sel.result, c.start.empty() ? 0 : 1);
    // Token 3, counted from 0, is the group's last number. It stays the newest number even when
    // the walk starts lower: for "211 2 1 5 g" it is 5 while the start is 2.
    EXPECT_EQ(sel.lastNumber, c.start.empty() ? "" : lineToken(c.group, 3));
    EXPECT_EQ(sel.startNumber, c.start);
    EXPECT_EQ(w.sent(), Lines{"GROUP g\r\n" + c.sent});
  }
}

// An empty group announces first 1 and last 0. The 420 reply does not fail the selection as 411 or
// 500 would, and with 0 already below the first number no further STAT is sent.
TEST(NntpSelectGroup, RefusedStatStillSelects) {
  Wire w;
  w.server.nextConnection().send(kGreeting).reply("211 0 1 0 empty.group\r\n").reply(
      "420 Current article number 0 is invalid\r\n");
  w.open();
  GroupSelection sel = w.conn.selectGroup("empty.group", std::nullopt);
  EXPECT_EQ(sel.result, 1);
  EXPECT_EQ(sel.lastNumber, "0");
  EXPECT_EQ(w.sent(), Lines{"GROUP empty.group\r\nSTAT 0\r\n"});
}

// The pending flag lets a loop call previousArticle() for the starting article as well: the first
// call returns true, clears the flag and leaves current alone. After that each call sends LAST and
// takes the number from the 223 reply.
TEST(NntpWalk, FirstCallSendsNothingThenLastMovesBack) {
  Wire w;
  w.server.nextConnection()
      .send(kGreeting)
      .reply("223 118 <a@test> Article retrieved; request text separately\r\n")
      .reply("223 117 <b@test> Article retrieved\r\n")
      .reply("422 No previous article to retrieve\r\n");
  w.open();
  std::string current = "119";
  w.conn.setFirstCallPending(true);
  EXPECT_TRUE(w.conn.previousArticle(current));
  EXPECT_FALSE(w.conn.firstCallPending());
  EXPECT_EQ(current, "119");
  EXPECT_TRUE(w.conn.previousArticle(current));
  EXPECT_EQ(current, "118");
  EXPECT_TRUE(w.conn.previousArticle(current));
  EXPECT_EQ(current, "117");
  EXPECT_FALSE(w.conn.previousArticle(current));  // 422 ends the walk
  // A refused LAST leaves the number of the last article reached, so the caller can still use it.
  EXPECT_EQ(current, "117");
  // Four calls but three commands, since the first was answered locally.
  EXPECT_EQ(w.sent(), Lines{"LAST\r\nLAST\r\nLAST\r\n"});
}

// useServer() was not called, so there is no connection. The pending flag is looked at first and
// yields true once; the next call needs the server and fails.
TEST(NntpWalk, FirstCallAnswersEvenWithoutConnection) {
  RecordingEvents events;
  zntest::FakeClock clock;
  zntest::MemoryNet net;
  zn::NntpConnection conn(net, events, clock);
  std::string current = "7";
  conn.setFirstCallPending(true);
  EXPECT_TRUE(conn.previousArticle(current));
  EXPECT_FALSE(conn.previousArticle(current));
}

// 223 means that the article exists, and the 423 refusal gives false. Both go over one connection,
// so a missing article does not end it.
TEST(NntpWalk, StatArticle) {
  Wire w;
  w.server.nextConnection()
      .send(kGreeting)
      .reply("223 57 <a@test> status\r\n")
      .reply("423 No such article number 58\r\n");
  w.open();
  EXPECT_TRUE(w.conn.statArticle("57"));
  EXPECT_FALSE(w.conn.statArticle("58"));
  EXPECT_EQ(w.sent(), Lines{"STAT 57\r\nSTAT 58\r\n"});
}

}  // namespace
