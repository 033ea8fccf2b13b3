/*
 * Checks the stamp that puts a day into the group lines of zn.dat, which follow two header lines,
 * and what it must leave as it was. Tests store encoded lines, stamp the file, then compare its
 * bytes or decode them. In a group line the fourth field is the date and the fifth a flag, where x
 * means disabled and keeps the line from being stamped. Later tests read the file back as the sync
 * does, also after a stamp that fails partway.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/lib/userconfig/userconfig_support.h"
#include "tests/support/failing_files.h"

using namespace zn;
using namespace zntest;

namespace {

// The order is year, month, day here but month/day/year in the file, so this shows up as
// 12/5/1999.
const LocalDate kDay{1999, 12, 5};
const std::string kHeader1 = " 1 user " + hexOf("P(pw)");
// The escaped quotes and the byte 0xF5 would give away a header that was taken apart and put
// together differently.
const std::string kHeader2 = "119 \"Na\xF5me \\\"q\\\"\" e@x";

TEST(DateStamp, RebuildsEnabledLinesInTheirForm) {
  struct Case {
    const char* what;
    std::string line;
    std::string stamped;
  };
  const std::string pw = hexOf("P(pw)");
  // Fields are split at single blanks, so two in a row hold an empty field between them. That
  // matters with 14 fields: an empty user name has to stay, or the password would move into its
  // place. The password comes last and may contain blanks itself, as in "p w x". With 12 fields
  // the blanks at the end go when an enabled line is rebuilt, while a disabled line keeps them. A
  // line of four fields has no flag and isn't touched.
  const Case cases[] = {
      {"nine fields", "g 5 6 Never o 1 1 1 0", "g 5 6 12/5/1999 o 1 1 1 0"},
      {"twelve fields with two blanks", "g 5 6 1/1/2000 o 1 1 1 0 alt 119 0  ", "g 5 6 12/5/1999 o 1 1 1 0 alt 119 0"},
      {"twelve fields", "g 5 6 1/1/2000 o 1 1 1 0 alt 119 0", "g 5 6 12/5/1999 o 1 1 1 0 alt 119 0"},
      {"fourteen fields", "g 5 6 Never o 1 1 1 0 alt 119 1 u " + pw, "g 5 6 12/5/1999 o 1 1 1 0 alt 119 1 u " + pw},
      {"empty user name kept", "g 5 6 Never o 1 1 1 0 alt 119 1  " + pw, "g 5 6 12/5/1999 o 1 1 1 0 alt 119 1  " + pw},
      {"plain password with blanks kept", "g 5 6 Never o 1 1 1 0 alt 119 1 u p w x", "g 5 6 12/5/1999 o 1 1 1 0 alt 119 1 u p w x"},
      {"disabled line unchanged", "g 5 6 Never x 1 1 1 0", "g 5 6 Never x 1 1 1 0"},
      {"disabled long form unchanged", "g 5 6 Never x 1 1 1 0 alt 119 0  ", "g 5 6 Never x 1 1 1 0 alt 119 0  "},
      {"ten fields: only the date", "g 5 6 Never o 1 1 1 0 extra", "g 5 6 12/5/1999 o 1 1 1 0 extra"},
      {"five fields", "g 5 6 Never o", "g 5 6 12/5/1999 o"},
      {"four fields: no flag, unchanged", "g 5 6 Never", "g 5 6 Never"},
      {"no blank, unchanged", "comp.lang.c", "comp.lang.c"},
      {"empty line unchanged", "", ""},
      {"other flag letters count as enabled", "g 5 6 Never q 1 1 1 0", "g 5 6 12/5/1999 q 1 1 1 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::string path = dir.file("zn.dat");
    writeFileBytes(path, storedLines({kHeader1, kHeader2, c.line}));
    stampLastUpdated(path, kDay);
    EXPECT_EQ(readFileBytes(path), storedLines({kHeader1, kHeader2, c.stamped}));
  }
}

TEST(DateStamp, DateHasNoLeadingZeros) {
  struct Case {
    LocalDate day;
    const char* text;
  };
  const Case cases[] = {{{2026, 1, 2}, "1/2/2026"}, {{2000, 10, 31}, "10/31/2000"}, {{1999, 12, 5}, "12/5/1999"}};
  for (const Case& c : cases) {
    TempDir dir;
    std::string path = dir.file("zn.dat");
    writeFileBytes(path, storedLines({kHeader1, kHeader2, "g 1 1 Never o 1 1 1 0"}));
    stampLastUpdated(path, c.day);
    EXPECT_EQ(decodeConfigFile(readFileBytes(path))[2], std::string("g 1 1 ") + c.text + " o 1 1 1 0");
  }
}

TEST(DateStamp, HeaderAndDisabledLinesStayByteIdentical) {
  TempDir dir;
  std::string path = dir.file("zn.dat");
  const std::vector<std::string> lines = {kHeader1, kHeader2,           "a 1 1 Never x 0 0 0 0",
                                          "b 1 1 Never o 1 1 1 0", "c 1 1 3/3/2003 x 1 0 1 0 h 2 1 u " + hexOf("P(q)")};
  writeFileBytes(path, storedLines(lines));
  stampLastUpdated(path, kDay);
  std::vector<std::string> after = decodeConfigFile(readFileBytes(path));
  std::vector<std::string> want = lines;
  want[3] = "b 1 1 12/5/1999 o 1 1 1 0";
  EXPECT_EQ(after, want);
  // The check above is on decoded lines; this one compares the stored bytes from the start through
  // the first disabled group.
  std::string bytes = readFileBytes(path);
  EXPECT_EQ(bytes.substr(0, storedLines({kHeader1, kHeader2, lines[2]}).size()),
            storedLines({kHeader1, kHeader2, lines[2]}));
}

TEST(DateStamp, WritesNothingWithoutBothHeaderLines) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  // None of these has a second line, so there is no place where group lines could begin.
  const Case cases[] = {
      {"empty", ""},
      {"server line only", storedLines({kHeader1})},
      {"noise without line end", encodeConfigLine("g 1 1 Never o 1 1 1 0")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::string path = dir.file("zn.dat");
    writeFileBytes(path, c.bytes);
    stampLastUpdated(path, kDay);
    EXPECT_EQ(readFileBytes(path), c.bytes);
  }
  TempDir dir;
  // A missing file must not be created either.
  stampLastUpdated(dir.file("zn.dat"), kDay);
  EXPECT_FALSE(fileExists(dir.file("zn.dat")));
}

TEST(DateStamp, KeepsLinesBeyondFifteenAndAMissingLastLineEnd) {
  TempDir dir;
  std::string path = dir.file("zn.dat");
  std::vector<std::string> lines = {kHeader1, kHeader2};
  for (int i = 0; i < 20; ++i) lines.push_back("g" + std::to_string(i) + " 1 1 Never o 1 1 1 0");
  std::string bytes = storedLines(lines);
  bytes.resize(bytes.size() - 2);  // no line end after the last line
  writeFileBytes(path, bytes);
  stampLastUpdated(path, kDay);
  // Starts as true, so that false can only come from the decoder.
  bool ended = true;
  std::vector<std::string> after = decodeConfigFile(readFileBytes(path), &ended);
  EXPECT_FALSE(ended);
  // Two headers and 20 groups make 22 lines, so index 21 is g19.
  ASSERT_EQ(after.size(), 22u);
  EXPECT_EQ(after[21], "g19 1 1 12/5/1999 o 1 1 1 0");
}

TEST(DateStamp, ConduitReadsTheStampedFileAsBefore) {
  TempDir dir;
  std::string path = dir.file("zn.dat");
  UserConfig c;
  c.server = "news";
  c.authRequired = true;
  c.userName = "me";
  c.password = "pw";
  GroupConfig g;
  g.name = "g";
  g.lastUpdated = "Never";
  g.flags |= GroupConfig::kNewMessagesOnly | GroupConfig::kUseAlternateServer;
  g.altServer = "alt";
  g.altPort = 119;
  c.groups = {g, g};
  // Only this group is given an alternate login, so the same two reads cover a line with a user
  // name and password and one without.
  c.groups[1].altAuthRequired = 1;
  c.groups[1].altUserName = "u";
  c.groups[1].altPassword = "secret";
  ASSERT_TRUE(writeUserConfig(path, c, systemProtector()));
  UserConfig before, after;
  ASSERT_EQ(readUserConfigForSync(path, before, systemProtector()), 2);
  stampLastUpdated(path, kDay);
  ASSERT_EQ(readUserConfigForSync(path, after, systemProtector()), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(after.groups[i].lastUpdated, "12/5/1999");
    after.groups[i].lastUpdated = before.groups[i].lastUpdated;
    EXPECT_EQ(after.groups[i].altPassword, before.groups[i].altPassword);
    EXPECT_EQ(after.groups[i].flags, before.groups[i].flags);
    EXPECT_EQ(after.groups[i].altUserName, before.groups[i].altUserName);
  }
  // Two reads that were wrong in the same way would agree above, so the password is also checked
  // against the text first written.
  EXPECT_EQ(after.groups[1].altPassword, "secret");
}

}  // namespace

namespace {

TEST(DateStamp, LeavesAnOversizedFileAlone) {
  TempDir dir;
  std::string path = dir.file("zn.dat");
  // The last line alone has kMaxConfigFileBytes characters, which puts the file over the limit.
  // Since a read takes just the start, writing that back would cut off the rest.
  std::string bytes = storedLines({kHeader1, kHeader2, "g 1 1 Never o 1 1 1 0", std::string(kMaxConfigFileBytes, 'z')});
  writeFileBytes(path, bytes);
  stampLastUpdated(path, kDay);
  EXPECT_EQ(readFileBytes(path), bytes);
  UserConfig u;
  EXPECT_EQ(readUserConfigForSync(path, u, systemProtector()), 2);  // the start of it is read
  EXPECT_EQ(u.groups[0].name, "g");
}

}  // namespace

namespace {

// A HotSync that dies while stamping: whichever step fails, zn.dat stays as it was and
// reads with the old values, nothing is left beside it, and the next stamp goes through.
TEST(DateStamp, AFailedStampLeavesTheOldFileWhole) {
  using Fault = FailingFiles::Fault;
  struct Case {
    const char* what;
    Fault fault;
  };
  // These are the steps of a replacing write: the new content goes to a second file, which takes
  // over the name only at the rename. A fault at one of them therefore has no need to touch the
  // old bytes.
  const Case cases[] = {
      {"open", Fault::kOpen},
      {"mid-write", Fault::kWrite},
      {"flush", Fault::kFlush},
      {"rename", Fault::kRename},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir.file("zn.dat");
    UserConfig config;
    config.server = "news";
    config.port = 119;
    GroupConfig g;
    g.name = "comp.lang.c";
    g.maxMessages = 50;
    g.lastUpdated = "Never";
    g.flags = GroupConfig::kUseAlternateServer;
    g.altServer = "alt";
    g.altPort = 563;
    g.altAuthRequired = 1;
    g.altUserName = "u";
    g.altPassword = "secret";
    config.groups = {g, g};
    config.groups[1].name = "alt.test";
    ASSERT_TRUE(writeUserConfig(path, config, systemProtector()));
    const std::string before = readFileBytes(path);

    // Made after the first write, so the fault hits just the stamp.
    FailingFiles files(c.fault);
    stampLastUpdated(path, kDay, files);
    EXPECT_EQ(files.opens, 1);  // the stamp did try to write
    EXPECT_EQ(readFileBytes(path), before);
    EXPECT_FALSE(std::filesystem::exists(path + ".new"));
    UserConfig read;
    ASSERT_EQ(readUserConfigForSync(path, read, systemProtector()), 2);
    EXPECT_EQ(read.groups[0].name, "comp.lang.c");
    // The second group stands at the end of the file, where a cut would show first.
    EXPECT_EQ(read.groups[1].name, "alt.test");
    EXPECT_EQ(read.groups[1].lastUpdated, "Never");
    EXPECT_EQ(read.groups[1].altPassword, "secret");

    stampLastUpdated(path, kDay);
    ASSERT_EQ(readUserConfigForSync(path, read, systemProtector()), 2);
    // The same object held Never after the earlier read, so the date has to come from this one.
    EXPECT_EQ(read.groups[1].lastUpdated, "12/5/1999");
  }
}

}  // namespace
