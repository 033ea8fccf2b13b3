// GROUP, STAT and LAST, and the last article numbers in zensetlst.dat.
#include <gtest/gtest.h>

#include "tests/nntp/wire.h"
#include "tests/support/nntp/memory_net.h"
#include "tests/support/temp_dir.h"

using zn::GroupSelection;
using zntest::kGreeting;
using zntest::readFileBytes;
using zntest::RecordingLog;
using zntest::TempDir;
using zntest::Wire;
using zntest::writeFileBytes;
using Lines = std::vector<std::string>;

namespace {

struct GroupCase {
  const char* name;
  std::string reply;  // empty: the server hangs up
  std::optional<std::string> stored;
  int result;
  std::string lastNumber;
  std::string sent;
  bool recorded;
};

TEST(NntpSelectGroup, RepliesToGroup) {
  const std::string group211 = "211 20 100 119 comp.test\r\n";
  const GroupCase cases[] = {
      {"211", group211, std::nullopt, 1, "119", "GROUP comp.test\r\nSTAT 119\r\n", true},
      {"211, other stored number", group211, std::string("118"), 1, "119",
       "GROUP comp.test\r\nSTAT 119\r\n", true},
      {"211, stored number equal", group211, std::string("119"), -1, "", "GROUP comp.test\r\n",
       false},
      {"480", "480 Authentication required for command\r\n", std::nullopt, -2, "",
       "GROUP comp.test\r\n", false},
      {"411", "411 No such group comp.test\r\n", std::nullopt, 0, "", "GROUP comp.test\r\n",
       false},
      {"211 with three blanks", "211 20 100 119\r\n", std::nullopt, 0, "",
       "GROUP comp.test\r\n", false},
      {"no reply", "", std::nullopt, 0, "", "GROUP comp.test\r\n", false},
  };
  for (const GroupCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Wire w;
    w.conn.setLastArticleFile(dir.file("zensetlst.dat"));
    auto& s = w.server.nextConnection().send(kGreeting);
    if (c.reply.empty())
      s.readLine().hangUp();
    else
      s.reply(c.reply).reply("223 119 <x@test> status\r\n");
    w.open();
    GroupSelection sel = w.conn.selectGroup("comp.test", c.stored);
    EXPECT_EQ(sel.result, c.result);
    EXPECT_EQ(sel.lastNumber, c.lastNumber);
    EXPECT_EQ(w.sent(), Lines{c.sent});
    EXPECT_EQ(zn::fileExists(dir.file("zensetlst.dat")), c.recorded);
    if (c.recorded) {
      EXPECT_EQ(readFileBytes(dir.file("zensetlst.dat")), "comp.test 119\r\n");
    }
  }
}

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
  EXPECT_EQ(current, "117");
  EXPECT_EQ(w.sent(), Lines{"LAST\r\nLAST\r\nLAST\r\n"});
}

TEST(NntpWalk, FirstCallAnswersEvenWithoutConnection) {
  RecordingLog log;
  zntest::FakeClock clock;
  zntest::MemoryNet net;
  zn::NntpConnection conn(net, log, clock);
  std::string current = "7";
  conn.setFirstCallPending(true);
  EXPECT_TRUE(conn.previousArticle(current));
  EXPECT_FALSE(conn.previousArticle(current));
}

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

TEST(LastArticleFile, RecordCreatesReplacesAndAppends) {
  TempDir dir;
  const std::string path = dir.file("zensetlst.dat");
  zn::recordLastArticle(path, "comp.test", "119");
  EXPECT_EQ(readFileBytes(path), "comp.test 119\r\n");

  writeFileBytes(path, "alt.one 5\r\ncomp.test 119\r\nalt.two 7 extra\r\ncomp.test 3\r\n");
  zn::recordLastArticle(path, "comp.test", "120");
  EXPECT_EQ(readFileBytes(path),
            "alt.one 5\r\ncomp.test 120\r\nalt.two 7 extra\r\ncomp.test 120\r\n");
  EXPECT_EQ(readFileBytes(dir.file("templst.dat")),
            "alt.one 5\r\ncomp.test 119\r\nalt.two 7 extra\r\ncomp.test 3\r\n");

  zn::recordLastArticle(path, "comp", "1");  // a prefix is another name
  EXPECT_EQ(readFileBytes(path),
            "alt.one 5\r\ncomp.test 120\r\nalt.two 7 extra\r\ncomp.test 120\r\ncomp 1\r\n");
}

TEST(LastArticleFile, ReadGivesTheFirstMatchingLine) {
  TempDir dir;
  const std::string path = dir.file("zensetlst.dat");
  EXPECT_EQ(zn::readLastArticle(path, "comp.test"), std::nullopt);  // no file
  writeFileBytes(path, "comp.testing 9\r\ncomp.test 00119\r\ncomp.test 5\nalone\r\n");
  EXPECT_EQ(zn::readLastArticle(path, "comp.test"), std::optional<std::string>("00119"));
  EXPECT_EQ(zn::readLastArticle(path, "comp.testing"), std::optional<std::string>("9"));
  EXPECT_EQ(zn::readLastArticle(path, "alone"), std::nullopt);
  EXPECT_EQ(zn::readLastArticle(path, "comp"), std::nullopt);
}

TEST(LastArticleFile, PathInTheUserFolder) {
  EXPECT_EQ(zn::lastArticleFilePath("C:\\Palm\\Alice\\"), "C:\\Palm\\Alice\\Zennet\\zensetlst.dat");
}

}  // namespace
