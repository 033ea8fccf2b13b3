/*
 * Checks the user configuration file from both sides: writeUserConfig puts it on disk, and two
 * readers, readUserConfig for the desktop and readUserConfigForSync for the conduit, take the same
 * lines by different rules. Round-trip tests build a UserConfig with the helpers, write it and
 * compare field by field, with asSyncSees turning the written values into what the conduit should
 * get. Other tests store hand-made lines with storedLines, or decode the written file to look at
 * its layout. systemProtector serves where passwords need only come back, TagProtector where their
 * stored form must be known beforehand.
 */
#include <gtest/gtest.h>

#include <random>

#include "tests/lib/userconfig/userconfig_support.h"
#include "tests/support/failing_files.h"

using namespace zn;
using namespace zntest;

namespace {

GroupConfig group(const std::string& name, int32_t maxMessages, int32_t maxSize, const std::string& lastUpdated,
                  bool disabled, uint32_t flags) {
  GroupConfig g;
  g.name = name;
  g.maxMessages = maxMessages;
  g.maxSize = maxSize;
  g.lastUpdated = lastUpdated;
  g.disabled = disabled;
  g.flags = flags;
  return g;
}

// Works on a copy, so the group passed in stays as it was. The flag and the fields are set
// together because a reader that accepts the alternate server sets both; the flag is ORed in to
// keep the bits already there.
GroupConfig withAlternate(GroupConfig g, const std::string& server, int32_t port, uint32_t auth,
                          const std::string& user, const std::string& password) {
  g.flags |= GroupConfig::kUseAlternateServer;
  g.altServer = server;
  g.altPort = port;
  g.altAuthRequired = auth;
  g.altUserName = user;
  g.altPassword = password;
  return g;
}

// A newsgroup line stores these four bits as the digits after o or x, in this order: 1 0 1 1 is
// kNew | kSubject | kOld.
constexpr uint32_t kNew = GroupConfig::kNewMessagesOnly;
constexpr uint32_t kLeave = GroupConfig::kLeaveOldMessages;
constexpr uint32_t kSubject = GroupConfig::kGroupBySubject;
constexpr uint32_t kOld = GroupConfig::kOldToNew;

// One of each newsgroup-line form: 9 fields, 12 (alternate server without login), 14.
UserConfig fullConfig() {
  UserConfig c;
  c.server = "news.example.com";
  c.authRequired = true;
  c.userName = "reader";
  c.password = "s3cret pass";
  c.port = 1119;
  // The literal is split after \xF5 because the e that follows is a hex digit and would be taken
  // into the escape. Quotes, the backslash and the byte F5 each need care in the stored line.
  c.realName = "Ana \"Q\" Sim\xF5" "es \\ back";
  c.email = "ana@example.com";
  c.groups.push_back(group("comp.lang.c", 50, 4096, "Never", false, kNew | kLeave | kSubject));
  c.groups.push_back(withAlternate(group("alt.test", 2000000000, 0, "12/5/1999", true, kOld), "10.0.0.5", 563,
                                   0, "", ""));
  // Limits on purpose: 2000000000 is the largest size the conduit accepts (2000000001 becomes 0),
  // and 65535 is the top of the port range, past which a port becomes 0.
  c.groups.push_back(withAlternate(group("de.comp.os", 0, 2000000000, "1/31/2026", false, kNew | kSubject | kOld),
                                   "alt.example.net", 65535, 1, "altuser", "alt pw \xF5!"));
  return c;
}

void expectSameGroup(const GroupConfig& want, const GroupConfig& got) {
  EXPECT_EQ(want.name, got.name);
  EXPECT_EQ(want.maxMessages, got.maxMessages);
  EXPECT_EQ(want.maxSize, got.maxSize);
  EXPECT_EQ(want.lastUpdated, got.lastUpdated);
  EXPECT_EQ(want.disabled, got.disabled);
  EXPECT_EQ(want.flags, got.flags);
  EXPECT_EQ(want.altServer, got.altServer);
  EXPECT_EQ(want.altPort, got.altPort);
  EXPECT_EQ(want.altAuthRequired, got.altAuthRequired);
  EXPECT_EQ(want.altUserName, got.altUserName);
  EXPECT_EQ(want.altPassword, got.altPassword);
}

void expectSameConfig(const UserConfig& want, const UserConfig& got) {
  EXPECT_EQ(want.server, got.server);
  EXPECT_EQ(want.authRequired, got.authRequired);
  EXPECT_EQ(want.userName, got.userName);
  EXPECT_EQ(want.password, got.password);
  EXPECT_EQ(want.port, got.port);
  EXPECT_EQ(want.realName, got.realName);
  EXPECT_EQ(want.email, got.email);
  ASSERT_EQ(want.groups.size(), got.groups.size());
  for (size_t i = 0; i < want.groups.size(); ++i) {
    SCOPED_TRACE("group " + std::to_string(i));
    expectSameGroup(want.groups[i], got.groups[i]);
  }
}

// What the conduit makes of a configuration: disabled names marked, leave-old only with
// new-only, no alternate login without the login flag.
UserConfig asSyncSees(UserConfig c) {
  for (GroupConfig& g : c.groups) {
    // The conduit marks a disabled newsgroup by a line feed in front of its name, so alt.test
    // comes back as LF followed by alt.test; the disabled field stays set as well.
    if (g.disabled) g.name = "\n" + g.name;
    if (!g.newMessagesOnly()) g.flags &= ~GroupConfig::kLeaveOldMessages;
    if (!g.altAuthRequired) {
      g.altUserName.clear();
      g.altPassword.clear();
    }
  }
  return c;
}

UserConfig readDesktop(const std::string& path) {
  UserConfig c;
  EXPECT_TRUE(readUserConfig(path, c, systemProtector()));
  return c;
}

// count: the newsgroup lines read, or none for a file the conduit cannot use.
UserConfig readSync(const std::string& path, std::optional<int>* count = nullptr) {
  UserConfig c;
  // No value means the file is unusable; 0 means it was read and holds no newsgroup. Tests rely on
  // the difference, so it is handed on unchanged.
  std::optional<int> n = readUserConfigForSync(path, c, systemProtector());
  if (count) *count = n;
  return c;
}

TEST(ConfigLineEncoding, ComplementsContentAndKeepsLineEndsPlain) {
  // Each byte is stored as its complement: a is 61 hex and becomes 9E. The CR LF between lines is
  // not complemented, which is what lets a decoder find the line ends.
  EXPECT_EQ(encodeConfigLine("abc"), "\x9E\x9D\x9C");
  EXPECT_EQ(decodeConfigLine("\x9E\x9D\x9C"), "abc");
  EXPECT_EQ(encodeConfigFile({"abc", ""}), "\x9E\x9D\x9C\r\n\r\n");
  EXPECT_EQ(encodeConfigFile({"a"}, false), "\x9E");
}

TEST(ConfigLineEncoding, LinesEndOnlyAtCrLf) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
    bool ended;
  };
  // These two bytes have the complements 0A and 0D, so in the file they look like LF and CR. A
  // line therefore ends just at the pair: in 9E 0D 0D 0A the first CR is the content byte F2 and
  // the second belongs to the line end.
  const std::string F5("\xF5"), F2("\xF2");
  const Case cases[] = {
      {"empty file", "", {}, true},
      {"two lines", "\x9E\r\n\x9D\r\n", {"a", "b"}, true},
      {"no final line end", "\x9E\r\n\x9D", {"a", "b"}, false},
      {"lone LF is a stored F5", "\x9E\n\x9D\r\n", {"a" + F5 + "b"}, true},
      {"lone CR is a stored F2", "\x9E\r\x9D\r\n", {"a" + F2 + "b"}, true},
      {"F2 at the end of a line", "\x9E\r\r\n\x9D\r\n", {"a" + F2, "b"}, true},
      {"F5 at the start of a line", "\x9E\r\n\n\x9D\r\n", {"a", F5 + "b"}, true},
      {"F5 at the end of a line", "\x9E\n\r\n", {"a" + F5}, true},
      {"empty lines", "\r\n\r\n", {"", ""}, true},
      {"lone CR at the end", "\x9E\r", {"a" + F2}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts as the opposite of the expected value, so the check fails if decodeConfigFile leaves
    // it unset.
    bool ended = !c.ended;
    EXPECT_EQ(decodeConfigFile(c.bytes, &ended), c.lines);
    EXPECT_EQ(ended, c.ended);
  }
}

TEST(UserConfigFile, EveryFieldReadsBackInBothReaders) {
  TempDir dir;
  std::string path = dir.file("zn.dat");
  UserConfig written = fullConfig();
  ASSERT_TRUE(writeUserConfig(path, written, systemProtector()));
  {
    SCOPED_TRACE("desktop");
    expectSameConfig(written, readDesktop(path));
  }
  {
    SCOPED_TRACE("conduit");
    std::optional<int> count;
    expectSameConfig(asSyncSees(written), readSync(path, &count));
    EXPECT_EQ(count, 3);
  }
}

TEST(UserConfigFile, WrittenLayoutOnDisk) {
  TempDir dir;
  std::string path = dir.file("zn.dat");
  // The stored password must be known in advance to compare whole lines, and with this protector
  // it is the hex of the password wrapped in P( and ).
  TagProtector tags;
  UserConfig c = fullConfig();
  // With no login, user name and password are still written as empty fields: the server line ends
  // in 0 and two blanks, and the alternate server without a login does the same.
  c.authRequired = false;
  c.userName.clear();
  c.password.clear();
  ASSERT_TRUE(writeUserConfig(path, c, tags));
  std::string bytes = readFileBytes(path);
  bool ended = false;
  std::vector<std::string> lines = decodeConfigFile(bytes, &ended);
  EXPECT_TRUE(ended);
  EXPECT_EQ(bytes, encodeConfigFile(lines));
  const std::vector<std::string> want = {
      "news.example.com 0  ",
      "1119 \"Ana \\\"Q\\\" Sim\xF5" "es \\\\ back\" ana@example.com",
      "comp.lang.c 50 4096 Never o 1 1 1 0",
      "alt.test 2000000000 0 12/5/1999 x 0 0 0 1 10.0.0.5 563 0  ",
      "de.comp.os 0 2000000000 1/31/2026 o 1 0 1 1 alt.example.net 65535 1 altuser " +
          hexOf("P(alt pw \xF5!)"),
  };
  EXPECT_EQ(lines, want);
}

TEST(UserConfigFile, FullNamesWithQuotesAndBackslashes) {
  struct Case {
    std::string name;
    std::string stored;  // between the outer quotes
  };
  // Quotes and backslashes get a backslash in front. The name that ends in a backslash is the
  // telling one: stored single, it would escape the closing quote and the name would run on into
  // the e-mail address.
  const Case cases[] = {
      {"plain", "plain"},
      {"say \"hi\"", "say \\\"hi\\\""},
      {"a\\b", "a\\\\b"},
      {"ends in \\", "ends in \\\\"},
      {"\"", "\\\""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string path = dir.file("zn.dat");
    UserConfig config;
    config.realName = c.name;
    config.email = "me@example.com";
    ASSERT_TRUE(writeUserConfig(path, config, systemProtector()));
    std::vector<std::string> lines = decodeConfigFile(readFileBytes(path));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "119 \"" + c.stored + "\" me@example.com");
    UserConfig desk = readDesktop(path);
    EXPECT_EQ(desk.realName, c.name);
    EXPECT_EQ(desk.email, "me@example.com");
    UserConfig sync = readSync(path);
    EXPECT_EQ(sync.realName, c.name);
    EXPECT_EQ(sync.email, "me@example.com");
  }
}

// F5 is stored as a line feed and F2 as a carriage return; neither may break a line.
TEST(UserConfigFile, ValuesHoldingBytesF5AndF2) {
  const std::string F5("\xF5"), F2("\xF2");
  TempDir dir;
  std::string path = dir.file("zn.dat");
  UserConfig c;
  c.server = F5 + "server" + F2;
  c.authRequired = true;
  c.userName = "Sim" + F5 + "es";
  c.password = F2 + F5 + F5 + F2;
  // The pair would be stored as CR LF and cut the line in two. The full name has to survive it
  // whole, whereas the e-mail address and the newsgroup name in the next test lose the F5.
  c.realName = "Jo" + F2 + F5 + "o Sim" + F5 + "es" + F2;  // the pair F2 F5 included
  c.email = F2;                                           // line 2 ends in F2
  c.groups.push_back(group(F5 + "pt.geral", 5, 5, "Never", false, kNew | kLeave));  // starts with F5
  c.groups.push_back(withAlternate(group("pt.b" + F5, 1, 2, "Never" + F5, false, kNew), "h" + F5, 1, 1,
                                   F5 + "u" + F2, "p" + F5));
  ASSERT_TRUE(writeUserConfig(path, c, systemProtector()));
  // Server line, name line and two newsgroups: a fifth line would mean that a stored F5 or F2 was
  // taken for part of a line end.
  EXPECT_EQ(decodeConfigFile(readFileBytes(path)).size(), 4u);
  {
    SCOPED_TRACE("desktop");
    expectSameConfig(c, readDesktop(path));
  }
  {
    SCOPED_TRACE("conduit");
    expectSameConfig(asSyncSees(c), readSync(path));
  }
}

TEST(UserConfigFile, PairF2F5OutsideTheNameIsWrittenWithAQuestionMark) {
  TempDir dir;
  std::string path = dir.file("zn.dat");
  UserConfig c;
  c.email = "jo\xF2\xF5@example.com";
  c.groups.push_back(group("g\xF2\xF5", 1, 1, "Never", false, kNew));
  ASSERT_TRUE(writeUserConfig(path, c, systemProtector()));
  UserConfig back = readDesktop(path);
  // The line is kept whole at the price of one byte: F5 after F2 turns into a question mark, the
  // F2 stays, and the write still succeeds.
  EXPECT_EQ(back.email, "jo\xF2?@example.com");
  ASSERT_EQ(back.groups.size(), 1u);
  EXPECT_EQ(back.groups[0].name, "g\xF2?");
}

TEST(UserConfigFile, PasswordsAreNeverStoredInPlain) {
  TempDir dir;
  std::string path = dir.file("zn.dat");
  UserConfig c = fullConfig();
  c.password = "topsecretpw";
  c.groups[2].altPassword = "altsecretpw";
  ASSERT_TRUE(writeUserConfig(path, c, systemProtector()));
  std::string bytes = readFileBytes(path);
  // The search goes through the decoded lines because the file holds complemented bytes; a
  // password stored without protection would not show as such in the raw bytes.
  for (const std::string& line : decodeConfigFile(bytes)) {
    EXPECT_EQ(line.find("topsecretpw"), std::string::npos) << line;
    EXPECT_EQ(line.find("altsecretpw"), std::string::npos) << line;
  }
  EXPECT_EQ(bytes.find("topsecretpw"), std::string::npos);
}

TEST(UserConfigFile, PlainPasswordsOfAnOlderFileAreReadAndProtectedOnTheNextSave) {
  TempDir dir;
  std::string path = dir.file("zn.dat");
  writeFileBytes(path, storedLines({
                           "news.example.com 1 me old secret",
                           "119 \"Me\" me@example.com",
                           "g.one 5 5 Never o 1 1 1 0 alt.example.com 119 1 altme BEEF",
                       }));
  UserConfig desk = readDesktop(path);
  EXPECT_EQ(desk.password, "old secret");
  ASSERT_EQ(desk.groups.size(), 1u);
  EXPECT_EQ(desk.groups[0].altPassword, "BEEF");  // hex, but not a protected blob
  UserConfig sync = readSync(path);
  EXPECT_EQ(sync.password, "old secret");
  ASSERT_EQ(sync.groups.size(), 1u);
  EXPECT_EQ(sync.groups[0].altPassword, "BEEF");

  ASSERT_TRUE(writeUserConfig(path, desk, systemProtector()));
  std::vector<std::string> lines = decodeConfigFile(readFileBytes(path));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].find("old secret"), std::string::npos);
  // The last five characters of the newsgroup line, blank included: unchanged, they would mean
  // that the alternate password was written back in plain.
  EXPECT_NE(lines[2].substr(lines[2].size() - 5), " BEEF");
  expectSameConfig(desk, readDesktop(path));
}

TEST(ConduitReader, MissingOrIncompleteFileIsLogged) {
  struct Case {
    const char* what;
    std::optional<std::string> bytes;
  };
  // The conduit needs the second line to be present: a server line alone, ended or not, makes the
  // file unusable just as a missing file does.
  const Case cases[] = {
      {"missing file", std::nullopt},
      {"empty file", std::string()},
      {"server line only", storedLines({"news 0  "})},
      {"server line without its line end", encodeConfigLine("news 0  ")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::string path = dir.file("zn.dat");
    if (c.bytes) writeFileBytes(path, *c.bytes);
    std::optional<int> count = 0;
    UserConfig config = readSync(path, &count);
    EXPECT_EQ(count, std::nullopt);  // the conduit logs that it cannot open the file
    EXPECT_TRUE(config.groups.empty());
  }
}

TEST(ConduitReader, HeaderLines) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::string server;
    bool auth;
    std::string user, password, realName, email;
    int32_t port;
  };
  // A port that is no number or lies above 65535 becomes 0, whereas a missing quote leaves name
  // and address empty but keeps the port. A login flag of 2 counts as set. The address ends at the
  // first blank after it, while the password takes its blanks along: u p w gives the user u and
  // the password p w.
  const Case cases[] = {
      {"empty server", {" 0  ", "119 \"\" "}, "", false, "", "", "", "", 119},
      {"server without blank", {"news.example.com", "119 \"N\" e@x"}, "news.example.com", false, "", "", "N", "e@x", 119},
      {"dotted address", {"10.0.0.5 1 u p w", "563 \"N\"  e@x more"}, "10.0.0.5", true, "u", "p w", "N", "e@x", 563},
      {"no quote on line 2", {"s 0  ", "8119"}, "s", false, "", "", "", "", 8119},
      {"unclosed quote", {"s 0  ", "119 \"Name \\\"x"}, "s", false, "", "", "Name \"x", "", 119},
      {"port not a number", {"s 0  ", "abc \"N\" e"}, "s", false, "", "", "N", "e", 0},
      {"port out of range", {"s 0  ", "65536 \"N\" e"}, "s", false, "", "", "N", "e", 0},
      {"login flag 2", {"s 2 u ", "119 \"N\" e"}, "s", true, "u", "", "N", "e", 119},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::string path = dir.file("zn.dat");
    writeFileBytes(path, storedLines(c.lines));
    std::optional<int> count;
    UserConfig u = readSync(path, &count);
    EXPECT_EQ(count, 0);  // read, with no newsgroup
    EXPECT_EQ(u.server, c.server);
    EXPECT_EQ(u.authRequired, c.auth);
    EXPECT_EQ(u.userName, c.user);
    EXPECT_EQ(u.password, c.password);
    EXPECT_EQ(u.realName, c.realName);
    EXPECT_EQ(u.email, c.email);
    EXPECT_EQ(u.port, c.port);
  }
}

TEST(ConduitReader, NewsgroupLines) {
  struct Case {
    const char* what;
    std::string line;
    GroupConfig want;
  };
  TagProtector tags;
  const std::string pw = hexOf("P(pw)");
  // Numbers are read from the front of a field, so 7x is 7 and abc is 0. In the row with y 1 1 1
  // the y makes new-only 0, and leave-old falls with it, which leaves kSubject | kOld. An
  // alternate server needs a numeric port: the word port in its place drops the whole alternate
  // part, while 70000 keeps the server and sets the port to 0. Lines that end early fall back to
  // grouping by subject.
  const Case cases[] = {
      {"nine fields", "g 5 6 Never o 1 1 0 1", group("g", 5, 6, "Never", false, kNew | kLeave | kOld)},
      {"leave-old forced off without new-only", "g 5 6 Never o 0 1 1 0", group("g", 5, 6, "Never", false, kSubject)},
      {"disabled name marked", "g 5 6 Never x 1 0 0 0", group("\ng", 5, 6, "Never", true, kNew)},
      {"flag read by its first character", "g 5 6 Never xo 1 0 0 0", group("\ng", 5, 6, "Never", true, kNew)},
      {"runs of blanks", "g  5   6 Never o 1 0 0 0", group("g", 5, 6, "Never", false, kNew)},
      {"no blank: defaults", "comp.lang.c", group("comp.lang.c", 0, 0, "", false, kSubject)},
      {"ends early: defaults", "g 5 6", group("g", 5, 6, "", false, kSubject)},
      {"numbers out of range read as 0", "g -1 2000000001 Never o 1 1 1 1", group("g", 0, 0, "Never", false, kNew | kLeave | kSubject | kOld)},
      {"not numbers read as 0", "g abc 7x N o y 1 1 1", group("g", 0, 7, "N", false, kSubject | kOld)},
      {"fields 2 to 11 present", "g 5 6 Never o 1 0 0 0 alt 119",
       withAlternate(group("g", 5, 6, "Never", false, kNew), "alt", 119, 0, "", "")},
      {"field 11 missing", "g 5 6 Never o 1 0 0 0 alt", group("g", 5, 6, "Never", false, kNew)},
      {"field 11 not a number", "g 5 6 Never o 1 0 0 0 alt port 1 u " + pw, group("g", 5, 6, "Never", false, kNew)},
      {"alternate login off empties user and password", "g 5 6 Never o 1 0 0 0 alt 119 0 u " + pw,
       withAlternate(group("g", 5, 6, "Never", false, kNew), "alt", 119, 0, "", "")},
      {"alternate login", "g 5 6 Never o 1 0 0 0 alt 119 1 u " + pw,
       withAlternate(group("g", 5, 6, "Never", false, kNew), "alt", 119, 1, "u", "pw")},
      {"alternate login with empty user", "g 5 6 Never o 1 0 0 0 alt 119 1  " + pw,
       withAlternate(group("g", 5, 6, "Never", false, kNew), "alt", 119, 1, "", "pw")},
      {"alternate plain password with blanks", "g 5 6 Never o 1 0 0 0 alt 119 1 u p w",
       withAlternate(group("g", 5, 6, "Never", false, kNew), "alt", 119, 1, "u", "p w")},
      {"alternate port out of range", "g 5 6 Never o 1 0 0 0 alt 70000 0",
       withAlternate(group("g", 5, 6, "Never", false, kNew), "alt", 0, 0, "", "")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::string path = dir.file("zn.dat");
    writeFileBytes(path, storedLines({"s 0  ", "119 \"N\" e", c.line}));
    UserConfig u;
    ASSERT_EQ(readUserConfigForSync(path, u, tags), 1);
    GroupConfig want = c.want;
    want.lastUpdated = u.groups[0].lastUpdated;  // not used by the conduit
    expectSameGroup(want, u.groups[0]);
  }
}

TEST(ConduitReader, StopsAtAShortLineAndAfterFifteenNewsgroups) {
  struct Case {
    const char* what;
    std::vector<std::string> groupLines;
    int count;
  };
  std::vector<std::string> twenty;
  for (int i = 0; i < 20; ++i) twenty.push_back("g" + std::to_string(i) + " 1 1 Never o 1 1 1 0");
  // A line of fewer than four characters ends the list, and later lines are not looked at: c.d
  // stops after one newsgroup, while c.de is read with defaults and the third line follows. The
  // cap of 15 is the conduit's; the desktop reader takes all twenty, as a test below shows.
  const Case cases[] = {
      {"empty line", {"a.b 1 1 Never o 1 1 1 0", "", "c.d 1 1 Never o 1 1 1 0"}, 1},
      {"three characters", {"a.b 1 1 Never o 1 1 1 0", "c.d", "e.f 1 1 Never o 1 1 1 0"}, 1},
      {"four characters", {"a.b 1 1 Never o 1 1 1 0", "c.de", "e.f 1 1 Never o 1 1 1 0"}, 3},
      {"first line short", {"ab", "e.f 1 1 Never o 1 1 1 0"}, 0},
      {"twenty lines", twenty, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::string path = dir.file("zn.dat");
    std::vector<std::string> lines = {"s 0  ", "119 \"N\" e"};
    lines.insert(lines.end(), c.groupLines.begin(), c.groupLines.end());
    writeFileBytes(path, storedLines(lines));
    std::optional<int> count;
    UserConfig u = readSync(path, &count);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(u.groups.size(), static_cast<size_t>(c.count));
  }
}

TEST(DesktopReader, FillsOnlyWhatTheFileHolds) {
  // Each field the file can set gets a value of its own, so that a field the reader leaves alone
  // can be told from one it resets.
  UserConfig before;
  before.server = "old.server";
  before.authRequired = true;
  before.userName = "olduser";
  before.password = "oldpw";
  before.port = 4119;
  before.realName = "Old Name";
  before.email = "old@example.com";
  before.groups.push_back(group("old.group", 1, 1, "Never", false, kNew));

  struct Case {
    const char* what;
    std::optional<std::vector<std::string>> lines;  // none: no file
    UserConfig want;
  };
  // Builds an expected result from before: the newsgroups are emptied first, since the reader
  // drops the old ones even when the file is missing, and then the row's own change is applied.
  auto changed = [&](auto change) {
    UserConfig c = before;
    c.groups.clear();
    change(c);
    return c;
  };
  const Case cases[] = {
      {"missing file", std::nullopt, changed([](UserConfig&) {})},
      {"empty file", std::vector<std::string>{}, changed([](UserConfig&) {})},
      {"server without blank", std::vector<std::string>{"news"}, changed([](UserConfig& c) {
         c.server = "news";
         // Without a second field the login flag is cleared, yet the user name and password keep
         // their old values.
         c.authRequired = false;
       })},
      {"server and login flag", std::vector<std::string>{"news 1"}, changed([](UserConfig& c) { c.server = "news"; })},
      {"empty server line", std::vector<std::string>{" 0  "}, changed([](UserConfig& c) {
         c.server = "";
         c.authRequired = false;
         // Fields that are there but empty overwrite the old values; fields that are absent do
         // not.
         c.userName = "";
         c.password = "";
       })},
      {"port only", std::vector<std::string>{"news 0 u p", "8119"}, changed([](UserConfig& c) {
         c.server = "news";
         c.authRequired = false;
         c.userName = "u";
         c.password = "p";
         c.port = 8119;
       })},
      {"unclosed name", std::vector<std::string>{"news 0 u p", "119 \"New"}, changed([](UserConfig& c) {
         c.server = "news";
         c.authRequired = false;
         c.userName = "u";
         c.password = "p";
         c.port = 119;
         c.realName = "New";
       })},
      {"email is the rest of the line", std::vector<std::string>{"news 0 u p", "119 \"N\" a b"},
       changed([](UserConfig& c) {
         c.server = "news";
         c.authRequired = false;
         c.userName = "u";
         c.password = "p";
         c.port = 119;
         c.realName = "N";
         c.email = "a b";
       })},
      {"newsgroup lines in single-blank fields", std::vector<std::string>{"news 0  ", "119 \"N\" e", "whole.line", "g 1 2", "g  5 Never x 0 1 0 0", "g 5 6 Never o 0 1 1 0 alt 119 1  " + hexOf("P(pw)")},
       changed([](UserConfig& c) {
         c.server = "news";
         c.authRequired = false;
         c.userName = "";
         c.password = "";
         c.port = 119;
         c.realName = "N";
         c.email = "e";
         // Here two blanks in a row enclose an empty field: the line with 5 Never x gives 0
         // messages and size 5, where the conduit skips the run. Leave-old also stays set without
         // new-only, and it is part of the defaults for a line that ends early.
         c.groups = {group("whole.line", 0, 0, "", false, kLeave | kSubject), group("g", 1, 2, "", false, kLeave | kSubject),
                     group("g", 0, 5, "Never", true, kLeave),
                     withAlternate(group("g", 5, 6, "Never", false, kLeave | kSubject), "alt", 119, 1, "", "pw")};
       })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::string path = dir.file("zn.dat");
    if (c.lines) writeFileBytes(path, storedLines(*c.lines));
    UserConfig got = before;
    TagProtector tags;
    EXPECT_TRUE(readUserConfig(path, got, tags));
    expectSameConfig(c.want, got);
    EXPECT_TRUE(fileExists(path));  // a missing file is created empty
  }
}

// More newsgroups than the window adds: all of them are read, and written back whole.
TEST(DesktopReader, ReadsEveryNewsgroupBeyondFifteen) {
  TempDir dir;
  std::string path = dir.file("zn.dat");
  std::vector<std::string> lines = {"s 0  ", "119 \"N\" e"};
  for (int i = 0; i < 20; ++i) lines.push_back("g" + std::to_string(i) + " 1 1 Never o 1 1 1 0");
  writeFileBytes(path, storedLines(lines));
  UserConfig u = readDesktop(path);
  ASSERT_EQ(u.groups.size(), 20u);
  EXPECT_EQ(u.groups[19].name, "g19");
  ASSERT_TRUE(writeUserConfig(path, u, systemProtector()));
  EXPECT_EQ(readDesktop(path).groups.size(), 20u);
}

TEST(UserConfigFile, AFailedWriteLeavesTheOldFile) {
  using Fault = FailingFiles::Fault;
  for (Fault fault : {Fault::kOpen, Fault::kWrite, Fault::kFlush, Fault::kRename}) {
    SCOPED_TRACE(static_cast<int>(fault));
    TempDir dir;
    const std::string path = dir.file("zn.dat");
    UserConfig old;
    old.server = "old.server";
    old.groups = {group("comp.old", 5, 6, "Never", false, kNew)};
    ASSERT_TRUE(writeUserConfig(path, old, systemProtector()));
    const std::string before = readFileBytes(path);
    UserConfig changed = old;
    changed.server = "new.server";
    // The fault meets the second write alone; the first went through without it, so there is an
    // old file to compare with.
    FailingFiles files(fault);
    EXPECT_FALSE(writeUserConfig(path, changed, systemProtector(), files));
    EXPECT_EQ(readFileBytes(path), before);
    EXPECT_FALSE(fileExists(path + ".new"));
  }
}

TEST(DesktopReader, UnreadablePlaceIsAnError) {
  TempDir dir;
  UserConfig u;
  u.server = "kept";
  // A missing file in an existing folder is created and counts as read; without the folder the
  // call fails and the server name has to stay as it was.
  EXPECT_FALSE(readUserConfig(dir.file("no-such-folder") + "/zn.dat", u, systemProtector()));
  EXPECT_EQ(u.server, "kept");
  EXPECT_FALSE(writeUserConfig(dir.file("no-such-folder") + "/zn.dat", u, systemProtector()));
}

// Bad input: both readers and the stamp finish without fault on every prefix of a file,
// on long lines and on noise.
TEST(UserConfigFile, BadInputNeverBreaksTheReaders) {
  TempDir dir;
  std::string path = dir.file("zn.dat");
  ASSERT_TRUE(writeUserConfig(path, fullConfig(), systemProtector()));
  std::string good = readFileBytes(path);

  std::vector<std::string> inputs;
  // Runs from no bytes to the full file, so each possible cut is tried, including one between a CR
  // and its LF.
  for (size_t n = 0; n <= good.size(); ++n) inputs.push_back(good.substr(0, n));
  inputs.push_back(storedLines({std::string(5000, 'a'), std::string(3000, ' ') + "\"" + std::string(3000, '\\'),
                                std::string(4000, 'g') + " 1 1 Never o 1 1 1 0 " + std::string(4000, 'h') + " 1 1 u p"}));
  std::mt19937 random(12345);
  for (int i = 0; i < 200; ++i) {
    std::string noise(random() % 600, '\0');
    // About one byte in four is drawn from the five listed, since CR and LF among them make line
    // ends far more likely than even noise would.
    for (char& ch : noise) ch = static_cast<char>(random() % 4 == 0 ? "\r\n \"\\"[random() % 5] : random());
    inputs.push_back(noise);
  }
  for (const std::string& bytes : inputs) {
    writeFileBytes(path, bytes);
    UserConfig desk;
    EXPECT_TRUE(readUserConfig(path, desk, systemProtector()));
    // The bound comes from the inputs and not from the reader, which takes twenty newsgroups in an
    // earlier test. Inputs with more lines would need another bound.
    EXPECT_LE(desk.groups.size(), 15u);
    UserConfig sync;
    // An unusable file is a fair outcome here and counts as 0; what matters is that the call
    // returns and keeps to its cap.
    int count = readUserConfigForSync(path, sync, systemProtector()).value_or(0);
    EXPECT_GE(count, 0);
    EXPECT_LE(count, 15);
    stampLastUpdated(path, LocalDate{2026, 12, 15});
    // The stamp touches newsgroup lines only.
    std::vector<std::string> before = decodeConfigFile(bytes), after = decodeConfigFile(readFileBytes(path));
    // Asserted since the loop uses one index for both. The first two lines hold server, login,
    // port, name and address, which a stamp must leave alone.
    ASSERT_EQ(before.size(), after.size());
    for (size_t l = 0; l < before.size() && l < 2; ++l) EXPECT_EQ(before[l], after[l]);
  }
}

}  // namespace
