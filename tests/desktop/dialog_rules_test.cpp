// The newsgroup properties and settings dialogs' rules: number fields, newsgroup names,
// the checks of OK in order, and the write-back into a GroupConfig.
#include "desktop/dialog_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zn {
namespace {

// Both range messages are written out in full, so a change to the wording or to a limit fails the
// tests that compare whole messages. The other messages, such as kNotInteger, come from the code
// under test, so these tests tell which one is returned but not how it is worded.
const std::string kGroupRange = "Please enter an integer between 0 and 2000000000.";
const std::string kPortRange = "Please enter an integer between 0 and 65535.";

TEST(DialogRules, WhiteSpaceIsTheSixCharacters) {
  // The code of the character goes into the failure text as an int, because these characters would
  // be invisible there.
  for (char c : std::string(" \t\n\v\f\r")) EXPECT_TRUE(isWhiteSpace(c)) << int(c);
  // Where char is signed, \x95 and \xa0 arrive as negative values, so the function has to cope
  // with those. \xa0 is the no-break space of Windows-1252 and does not count as white space.
  for (char c : std::string("a0,;-_\x95\xa0")) EXPECT_FALSE(isWhiteSpace(c)) << int(c);
  // Each of the six characters occurs, at the ends and between letters: white space is removed
  // everywhere, not just trimmed.
  EXPECT_EQ(withoutWhiteSpace(" a\tb\nc\vd\fe\rf "), "abcdef");
}

TEST(DialogRules, NumberFieldsOfTheNewsgroup) {
  struct Case {
    std::string text;
    std::string message;  // empty: accepted
    // Read for accepted rows alone; the 0 in a refused row is filler, since a refusal leaves the
    // output as it was.
    int32_t value;
  };
  // The form is judged before the range. Outer blanks are dropped, then an optional minus and
  // digits are expected: " 12 " gives 12, while "1 2", "+5" and "0x10" are not integers. Nothing
  // at all, or a lone minus, counts as 0. A well-formed number too big for 32 bits must get the
  // range message, not the not-an-integer one.
  const Case cases[] = {
      {"12", "", 12},
      {" 12 ", "", 12},
      {"\t12\r\n", "", 12},
      {"", "", 0},
      {"   ", "", 0},
      {"-", "", 0},
      {"0", "", 0},
      {"-0", "", 0},
      {"007", "", 7},
      {"2000000000", "", 2000000000},
      {"2000000001", kGroupRange, 0},
      {"-5", kGroupRange, 0},
      {"-1", kGroupRange, 0},
      {"2147483647", kGroupRange, 0},
      {"2147483648", kGroupRange, 0},
      {"4294967296", kGroupRange, 0},     // wraps to 0 in 32 bits
      {"4294967396", kGroupRange, 0},     // wraps to 100
      {"99999999999999999999999", kGroupRange, 0},
      {"-99999999999999999999999", kGroupRange, 0},
      {"5-", kNotInteger, 0},
      {"1e3", kNotInteger, 0},
      {"+5", kNotInteger, 0},
      {"--5", kNotInteger, 0},
      {"1 2", kNotInteger, 0},
      {"0x10", kNotInteger, 0},
      {"12.0", kNotInteger, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.text + "\"");
    // -77 lies outside 0 to 2000000000, so no accepted text can produce it; finding it afterwards
    // shows that the output was not written.
    int32_t value = -77;
    const auto message = readNumber(c.text, 0, kMostGroupNumber, value);
    if (c.message.empty()) {
      // The dereference is evaluated just when the expectation fails, that is, when there is a
      // message to print.
      EXPECT_FALSE(message.has_value()) << *message;
      EXPECT_EQ(value, c.value);
    } else {
      // ASSERT rather than EXPECT, because the next line dereferences the optional. It ends the
      // whole test, so the remaining rows are not run after such a failure.
      ASSERT_TRUE(message.has_value());
      EXPECT_EQ(*message, c.message);
      EXPECT_EQ(value, -77) << "no value on failure";
    }
  }
}

TEST(DialogRules, NewsgroupNames) {
  struct Case {
    std::string typed;
    std::optional<std::string> stored;
  };
  // White space goes wherever it stands, but commas and semicolons stay, even a leading one: ",
  // alt.test" becomes ",alt.test". A text with nothing besides separators and blanks, such as ",
  // ;", yields no name.
  const Case cases[] = {
      {"alt.test.group", "alt.test.group"},
      {"alt. test. group", "alt.test.group"},
      {"  alt.test", "alt.test"},
      {"alt.test \t\r\n\v\f", "alt.test"},
      {",alt.test", ",alt.test"},
      {", alt.test", ",alt.test"},
      {"alt.a,alt.b", "alt.a,alt.b"},
      {"alt.a ; alt.b", "alt.a;alt.b"},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {", ;", std::nullopt},
      {",;,;\t", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.typed + "\"");
    // An empty string does not equal nullopt, so returning "" for an unusable name would fail
    // here.
    EXPECT_EQ(cleanGroupName(c.typed), c.stored);
  }
}

// Entries that pass every check, so that a case spoils just the fields it is about. withIdentity
// keeps its default, under which the e-mail address is checked: the case with a blank in the
// address is refused without setting it. The quotes in the real name are accepted as they are.
SettingsEntries goodSettings() {
  SettingsEntries e;
  e.portText = "119";
  e.server = "news.example.org";
  e.authRequired = true;
  e.userName = "jane";
  e.password = "secret";
  e.email = "jane@example.org";
  e.realName = "Jane \"J\" Smith";
  return e;
}

TEST(DialogRules, SettingsChecksInOrder) {
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*change)(SettingsEntries&);
    std::string message;
  };
  // Rows with several bad fields pin the order, since the first failing check supplies the
  // message: the port comes before everything else, the empty user name before the empty password,
  // and a bad user name or e-mail address before the server. 4295032832 is 2^32 + 65536; its low
  // 16 bits are 0, so a port cut to 16 bits before the range check would wrongly pass.
  const Case cases[] = {
      {"all good", [](SettingsEntries&) {}, ""},
      {"port not a number, everything else wrong too",
       [](SettingsEntries& e) {
         e.portText = "1x";
         e.userName = "";
         e.email = "a b";
         e.server = "";
       },
       kNotInteger},
      {"port -1 is out of range, not a non-number", [](SettingsEntries& e) { e.portText = "-1"; }, kPortRange},
      {"port 65536", [](SettingsEntries& e) { e.portText = "65536"; }, kPortRange},
      {"port beyond 32 bits", [](SettingsEntries& e) { e.portText = "4295032832"; }, kPortRange},
      {"user name empty before password empty",
       [](SettingsEntries& e) {
         e.userName = "";
         e.password = "";
       },
       kNoUserName},
      {"password empty", [](SettingsEntries& e) { e.password = ""; }, kNoPassword},
      {"user name with a blank, server bad too",
       [](SettingsEntries& e) {
         e.userName = "ja ne";
         e.server = "";
       },
       kBadUserName},
      {"user name with a tab", [](SettingsEntries& e) { e.userName = "ja\tne"; }, kBadUserName},
      {"e-mail with a blank before the server",
       [](SettingsEntries& e) {
         e.email = "jane @example.org";
         e.server = "";
       },
       kBadEmail},
      {"server empty", [](SettingsEntries& e) { e.server = ""; }, kNoServer},
      {"server with a trailing blank", [](SettingsEntries& e) { e.server = "news.example.org "; },
       kBadServer},
      {"server over 100 characters",
       [](SettingsEntries& e) { e.server = std::string(101, 's'); }, kServerTooLong},
      {"server of 100 characters", [](SettingsEntries& e) { e.server = std::string(100, 's'); }, ""},
      {"no login: both empty",
       [](SettingsEntries& e) {
         e.authRequired = false;
         e.userName = "";
         e.password = "";
       },
       ""},
      {"password, name and empty e-mail never refused",
       [](SettingsEntries& e) {
         e.password = "a b\t";
         e.realName = " \t ";
         e.email = "";
       },
       ""},
      {"port 0", [](SettingsEntries& e) { e.portText = "0"; }, ""},
      {"port 65535 with blanks", [](SettingsEntries& e) { e.portText = " 65535 "; }, ""},
      {"newsgroup's server: e-mail never checked",
       [](SettingsEntries& e) {
         e.withIdentity = false;
         e.email = "a b";
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SettingsEntries e = goodSettings();
    c.change(e);
    const SettingsResult r = checkSettings(e);
    // Here success is an empty error string, unlike readNumber and checkProperties, which return
    // an empty optional.
    EXPECT_EQ(r.error, c.message);
    if (c.message.empty()) {
      // Accepted entries come back as typed, including the blanks in the password and the real
      // name, and the e-mail address even when withIdentity is off. The port is left out because
      // the entries hold it as text; SettingsValuesWrittenBack covers its conversion.
      EXPECT_EQ(r.login.server, e.server);
      EXPECT_EQ(r.login.authRequired, e.authRequired);
      EXPECT_EQ(r.login.userName, e.userName);
      EXPECT_EQ(r.login.password, e.password);
      EXPECT_EQ(r.email, e.email);
      EXPECT_EQ(r.realName, e.realName);
    }
  }
}

TEST(DialogRules, SettingsValuesWrittenBack) {
  SettingsEntries e = goodSettings();
  e.portText = " 563 ";
  const SettingsResult r = checkSettings(e);
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.login.port, 563);
  EXPECT_EQ(r.login.server, "news.example.org");
  EXPECT_TRUE(r.login.authRequired);
  EXPECT_EQ(r.login.userName, "jane");
  EXPECT_EQ(r.login.password, "secret");
}

// Typed while a login was required, then the flag cleared: the name has to fit the file.
TEST(DialogRules, AUserNameWithoutLoginLosesItsWhiteSpace) {
  SettingsEntries e = goodSettings();
  e.authRequired = false;
  // With authRequired set, the blanks would get this name refused with kBadUserName. With it clear
  // the name is accepted and cleaned, so " ja ne\t" is stored as "jane".
  e.userName = " ja ne\t";
  e.password = "";
  const SettingsResult r = checkSettings(e);
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.login.userName, "jane");
  EXPECT_EQ(r.login.password, "");
  EXPECT_FALSE(r.login.authRequired);
}

TEST(DialogRules, AddModeStartsFromTheDefaultsAndTheUsersServer) {
  // Port 8119 differs from the usual news port 119, so a default put in place of the user's own
  // port would show.
  const ServerLogin user{"news.example.org", 8119, true, "jane", "pw"};
  const PendingGroup p = pendingForAdd(user);
  EXPECT_EQ(p.name, "");
  EXPECT_FALSE(p.disabled);
  EXPECT_EQ(p.maxMessages, 50);
  EXPECT_EQ(p.maxSize, 5000);
  EXPECT_EQ(p.lastUpdated, "Never");
  EXPECT_TRUE(p.newOnly);
  EXPECT_TRUE(p.leaveOld);
  EXPECT_TRUE(p.bySubject);
  EXPECT_FALSE(p.oldToNew);
  // The alternate server starts switched off but already filled with the user's server and login.
  EXPECT_FALSE(p.useAlternate);
  EXPECT_EQ(p.alternate.server, "news.example.org");
  EXPECT_EQ(p.alternate.port, 8119);
  EXPECT_TRUE(p.alternate.authRequired);
  EXPECT_EQ(p.alternate.userName, "jane");
  EXPECT_EQ(p.alternate.password, "pw");
}

TEST(DialogRules, EditModeStartsFromTheRowAndItsGroup) {
  const ServerLogin user{"news.example.org", 119, false, "", ""};
  GroupConfig g;
  // Differs from the name in the row: the row's text must win over the group's.
  g.name = "stale.name";
  // Bit 9 lies outside the five option bits and must not affect the options read.
  g.flags = GroupConfig::kOldToNew | GroupConfig::kLeaveOldMessages | (1u << 9);
  g.altServer = "alt.example.org";
  g.altPort = 1119;
  // More than the lowest bit is set, and this must still read as a login being required.
  g.altAuthRequired = 0x7;
  g.altUserName = "bob";
  g.altPassword = "pw";
  // The columns are name, disabled mark, last update, most messages and most size. "!x" counts as
  // disabled although it is more than a bare "!"; the blank mark at the end of this test does not.
  const std::vector<std::string> row = {"comp.lang.c", "!x", "12/3/2026", "75", "9000"};
  // false has to come first: the loop sets the flag on the shared g and does not clear it again.
  for (bool own : {false, true}) {
    SCOPED_TRACE(own ? "own server" : "the user's server");
    if (own) g.flags |= GroupConfig::kUseAlternateServer;
    const PendingGroup p = pendingForEdit(row, g, user);
    EXPECT_EQ(p.name, "comp.lang.c");
    EXPECT_TRUE(p.disabled);
    EXPECT_EQ(p.lastUpdated, "12/3/2026");
    EXPECT_EQ(p.maxMessages, 75);
    EXPECT_EQ(p.maxSize, 9000);
    EXPECT_FALSE(p.newOnly);
    EXPECT_TRUE(p.leaveOld);
    EXPECT_FALSE(p.bySubject);
    EXPECT_TRUE(p.oldToNew);
    EXPECT_EQ(p.useAlternate, own);
    // While the flag is clear, the group's stored alternate server is passed over and the user's
    // server is shown instead.
    EXPECT_EQ(p.alternate.server, own ? "alt.example.org" : "news.example.org");
    EXPECT_EQ(p.alternate.port, own ? 1119 : 119);
    EXPECT_EQ(p.alternate.authRequired, own);
    EXPECT_EQ(p.alternate.userName, own ? "bob" : "");
  }
  EXPECT_FALSE(pendingForEdit({"a", " ", "Never", "1", "2"}, g, user).disabled);
}

PropertiesEntries goodProperties() {
  PropertiesEntries e;
  e.name = "alt.test";
  e.maxMessagesText = "50";
  e.maxSizeText = "5000";
  e.newOnly = true;
  e.leaveOldChecked = true;
  e.bySubject = true;
  e.newToOld = true;
  return e;
}

TEST(DialogRules, PropertiesChecksInOrder) {
  struct Case {
    const char* what;
    void (*change)(PropertiesEntries&);
    std::string message;
  };
  // Messages are checked completely, form and range, before size, and size before the name: "-5"
  // messages with size "x" gives the range message. 6294967296 is 2^32 + 2000000000, so wrapping
  // to 32 bits would yield exactly the largest accepted value.
  const Case cases[] = {
      {"all good", [](PropertiesEntries&) {}, ""},
      {"messages not a number before size and name",
       [](PropertiesEntries& e) {
         e.maxMessagesText = "5-";
         e.maxSizeText = "-1";
         e.name = "";
       },
       kNotInteger},
      {"messages out of range before size",
       [](PropertiesEntries& e) {
         e.maxMessagesText = "-5";
         e.maxSizeText = "x";
       },
       kGroupRange},
      {"size not a number before the name",
       [](PropertiesEntries& e) {
         e.maxSizeText = "1e3";
         e.name = ", ;";
       },
       kNotInteger},
      {"size too large for 32 bits", [](PropertiesEntries& e) { e.maxSizeText = "6294967296"; },
       kGroupRange},
      {"name only separators", [](PropertiesEntries& e) { e.name = ", ;"; }, kEnterGroupName},
      {"disabled is still checked",
       [](PropertiesEntries& e) {
         e.disabled = true;
         e.maxMessagesText = "2000000001";
       },
       kGroupRange},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PropertiesEntries e = goodProperties();
    c.change(e);
    PendingGroup p = pendingForAdd({});
    // A marker: a refusal must leave the pending name alone, even where the entered name is valid.
    p.name = "untouched";
    const auto message = checkProperties(e, p);
    EXPECT_EQ(message.value_or(""), c.message);
    if (!c.message.empty()) {
      EXPECT_EQ(p.name, "untouched");
    }
  }
}

TEST(DialogRules, PropertiesEntriesBecomeThePendingValues) {
  PropertiesEntries e = goodProperties();
  e.name = " alt. test ";
  e.disabled = true;
  // An empty field is accepted and stored as 0.
  e.maxMessagesText = "";
  e.maxSizeText = " 2000000000 ";
  e.bySubject = false;
  e.newToOld = false;
  e.oldToNew = true;
  e.useAlternate = true;
  // pendingForAdd starts with leaveOld set. As newOnly is on here, the cleared field must override
  // it.
  e.leaveOldChecked = false;
  PendingGroup p = pendingForAdd({});
  ASSERT_FALSE(checkProperties(e, p).has_value());
  EXPECT_EQ(p.name, "alt.test");
  EXPECT_TRUE(p.disabled);
  EXPECT_EQ(p.maxMessages, 0);
  EXPECT_EQ(p.maxSize, 2000000000);
  EXPECT_TRUE(p.newOnly);
  EXPECT_FALSE(p.leaveOld);
  EXPECT_FALSE(p.bySubject);
  EXPECT_TRUE(p.oldToNew);
  EXPECT_TRUE(p.useAlternate);

  // Download-new-only clear: the remembered leave-old value stays, whatever the field shows.
  for (bool remembered : {false, true}) {
    PendingGroup q = pendingForAdd({});
    // The pass with true is the telling one, because the field below is clear and would overwrite
    // the value if newOnly were ignored.
    q.leaveOld = remembered;
    PropertiesEntries f = goodProperties();
    f.newOnly = false;
    f.leaveOldChecked = false;
    ASSERT_FALSE(checkProperties(f, q).has_value());
    EXPECT_EQ(q.leaveOld, remembered);
    // The leave-old bit follows the remembered value even though the new-only bit is clear.
    EXPECT_EQ(groupFlags(0, q) & GroupConfig::kLeaveOldMessages,
              remembered ? GroupConfig::kLeaveOldMessages : 0u);
  }
}

TEST(DialogRules, FlagsBitsZeroToFourOnly) {
  struct Case {
    bool newOnly, leaveOld, bySubject, oldToNew, useAlternate;
    uint32_t bits;
  };
  // One row for each option alone, then all together, so a swapped pair of bits shows.
  const Case cases[] = {
      {false, false, false, false, false, 0x00}, {true, false, false, false, false, 0x01},
      {false, true, false, false, false, 0x02},  {false, false, true, false, false, 0x04},
      {false, false, false, true, false, 0x08},  {false, false, false, false, true, 0x10},
      {true, true, true, true, true, 0x1F},
  };
  for (const Case& c : cases) {
    for (uint32_t before : {0u, 0x1Fu, 0xFFFFFFE0u, 0xFFFFFFFFu, 0x00000120u}) {
      SCOPED_TRACE(::testing::Message() << "bits " << c.bits << " before " << before);
      PendingGroup p;
      p.newOnly = c.newOnly;
      p.leaveOld = c.leaveOld;
      p.bySubject = c.bySubject;
      p.oldToNew = c.oldToNew;
      p.useAlternate = c.useAlternate;
      // The five low bits are replaced and the rest kept. With before 0x120 and bySubject alone,
      // the result is 0x120 | 0x04 = 0x124; with before 0xFFFFFFFF and oldToNew alone, it is
      // 0xFFFFFFE8.
      EXPECT_EQ(groupFlags(before, p), (before & ~0x1Fu) | c.bits);
    }
  }
}

TEST(DialogRules, PendingValuesIntoTheGroup) {
  // The login passed in becomes the alternate server's, while useAlternate stays false.
  PendingGroup p = pendingForAdd({"alt.example.org", 1119, true, "bob", "pw"});
  p.name = "alt.test";
  p.maxMessages = 7;
  p.maxSize = 8;

  // Add mode: a new GroupConfig, every field zero or empty before.
  const GroupConfig fresh = newGroupFrom(p);
  EXPECT_EQ(fresh.name, "alt.test");
  EXPECT_EQ(fresh.flags, GroupConfig::kNewMessagesOnly | GroupConfig::kLeaveOldMessages |
                             GroupConfig::kGroupBySubject);
  EXPECT_EQ(fresh.lastUpdated, "Never");
  // The alternate server is stored even while unused.
  EXPECT_EQ(fresh.altServer, "alt.example.org");
  EXPECT_EQ(fresh.altPort, 1119);
  // Exactly 1, because the field of a new group starts at zero.
  EXPECT_EQ(fresh.altAuthRequired, 1u);
  EXPECT_EQ(fresh.altUserName, "bob");
  EXPECT_EQ(fresh.altPassword, "pw");
  // The same column order that pendingForEdit reads. The mark of an enabled group is one blank,
  // not an empty text.
  EXPECT_EQ(pendingRowTexts(p), (std::vector<std::string>{"alt.test", " ", "Never", "7", "8"}));

  // Edit mode: the other bits of flags and altAuthRequired are kept.
  GroupConfig g;
  g.flags = 0xFFFFFFFFu;
  // Gives 0xF1; clearing authRequired must take away the lowest bit and leave 0xF0.
  g.altAuthRequired = 0xF0u | 1u;
  p.alternate.authRequired = false;
  p.disabled = true;
  p.bySubject = false;
  storePending(p, g);
  // Subject grouping was cleared above, and the other two were off from pendingForAdd, so the
  // flags drop 0x04, 0x08 and 0x10 and end as 0xFFFFFFE3.
  EXPECT_EQ(g.flags, 0xFFFFFFFFu & ~GroupConfig::kGroupBySubject & ~GroupConfig::kOldToNew &
                         ~GroupConfig::kUseAlternateServer);
  EXPECT_EQ(g.altAuthRequired, 0xF0u);
  EXPECT_TRUE(g.disabled);
  EXPECT_EQ(pendingRowTexts(p)[1], "!");
}

// The rule list's texts and the rule dialog's choices and check.
TEST(DialogRules, FilterRows) {
  // An empty newsgroup in a rule is shown as "All newsgroups". The literal with \xDF is split
  // before the "e" because a hex escape takes in every hex digit that follows, and e is one.
  const struct {
    FilterRule rule;
    std::vector<std::string> row;
  } cases[] = {
      {{FilterHeader::Subject, FilterKind::Contains, "", "buy now"},
       {"Subject", "contains", "All newsgroups", "buy now"}},
      {{FilterHeader::Subject, FilterKind::Thread, "comp.lang.c", "Old quarrel"},
       {"Subject", "is the thread", "comp.lang.c", "Old quarrel"}},
      {{FilterHeader::From, FilterKind::Contains, "alt.test", "spam@example.com"},
       {"From", "contains", "alt.test", "spam@example.com"}},
      {{FilterHeader::Either, FilterKind::Contains, "", "Gr\xFC\xDF" "e"},
       {"Subject or From", "contains", "All newsgroups", "Gr\xFC\xDF" "e"}},
  };
  for (const auto& c : cases) EXPECT_EQ(filterRowTexts(c.rule), c.row) << c.rule.text;
}

TEST(DialogRules, FilterGroupChoicesKeepTheRulesOwnOnce) {
  const std::vector<std::string> user = {"alt.test", "comp.lang.c"};
  EXPECT_EQ(filterGroupChoices(user, ""), user);
  EXPECT_EQ(filterGroupChoices(user, "comp.lang.c"), user);
  // A newsgroup the user no longer has is added at the end, so a rule that names it can still show
  // its own choice.
  EXPECT_EQ(filterGroupChoices(user, "gone.group"),
            (std::vector<std::string>{"alt.test", "comp.lang.c", "gone.group"}));
  // A name the file cannot hold is no choice.
  EXPECT_EQ(filterGroupChoices({"*", "a.b", "a.b"}, ""), std::vector<std::string>{"a.b"});
}

TEST(DialogRules, FilterRuleCheck) {
  const struct {
    FilterHeader header;
    FilterKind kind;
    std::string text;
    bool refused;
    // The match kind after the check. A thread goes with the subject alone, so From or Either
    // combined with Thread is turned into Contains and accepted, not refused.
    FilterKind kept;
  } cases[] = {
      {FilterHeader::Subject, FilterKind::Contains, "", true, FilterKind::Contains},
      {FilterHeader::Subject, FilterKind::Contains, " \t ", true, FilterKind::Contains},
      {FilterHeader::Subject, FilterKind::Thread, " x ", false, FilterKind::Thread},
      {FilterHeader::From, FilterKind::Thread, "x", false, FilterKind::Contains},
      {FilterHeader::Either, FilterKind::Thread, "x", false, FilterKind::Contains},
  };
  for (const auto& c : cases) {
    // Not const, since checkFilterRule may change the kind in place.
    FilterRule rule{c.header, c.kind, "", c.text};
    const auto error = checkFilterRule(rule);
    EXPECT_EQ(error.has_value(), c.refused) << c.text;
    EXPECT_EQ(error.value_or(""), c.refused ? kEnterFilterText : "");
    EXPECT_EQ(rule.kind, c.kept);
    EXPECT_EQ(rule.text, c.text);  // as typed
  }
}

}  // namespace
}  // namespace zn
