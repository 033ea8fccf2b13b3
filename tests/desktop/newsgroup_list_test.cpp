// The newsgroup list's rules on their own: row texts, the five comparisons and the sort
// direction, command states, the context menu's shapes, the resize carry and the
// window-state record.
#include "desktop/newsgroup_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/userconfig/config_file.h"

namespace {

using zn::compareColumnTexts;

// A row holds five texts in column order: name, disabled mark, last update, message limit, size
// limit. An enabled group's mark is a single space rather than an empty text, and a group with no
// update date set shows "Never".
TEST(NewsgroupRows, TextsAndBack) {
  zn::GroupConfig g;
  g.name = "comp.lang.c";
  g.maxMessages = 50;
  g.maxSize = 4000;
  g.flags |= zn::GroupConfig::kUseAlternateServer;
  g.altServer = "alt.example";
  EXPECT_EQ(zn::groupRowTexts(g), (std::vector<std::string>{"comp.lang.c", " ", "Never", "50", "4000"}));
  g.disabled = true;
  g.lastUpdated = "1/25/2000";
  const std::vector<std::string> texts = zn::groupRowTexts(g);
  EXPECT_EQ(texts, (std::vector<std::string>{"comp.lang.c", "!", "1/25/2000", "50", "4000"}));
  // The second argument supplies whatever the five columns can't hold. Here g is still disabled
  // and dated 1/25/2000, so the expected enabled state and "Never" can only come from the texts,
  // while the server settings can only come from g.
  const zn::GroupConfig back = zn::groupFromRow({"alt.test", " ", "Never", "9", "10"}, g);
  EXPECT_EQ(back.name, "alt.test");
  EXPECT_FALSE(back.disabled);
  EXPECT_EQ(back.lastUpdated, "Never");
  EXPECT_EQ(back.maxMessages, 9);
  EXPECT_EQ(back.maxSize, 10);
  EXPECT_EQ(back.altServer, "alt.example");  // the options stay the row's own
  EXPECT_TRUE(back.useAlternateServer());
}

TEST(NewsgroupSorting, TheFiveComparisons) {
  struct Case {
    int column;
    std::string a, b;
    // Results are matched exactly, so the comparison must return -1, 0 or 1 and not just a value
    // of the right sign.
    int expected;
  } cases[] = {
      {0, "alt.a", "alt.b", -1},
      {0, "alt", "alt.binaries", -1},       // a start of another comes first
      {0, "Zeta", "alpha", -1},             // case-sensitive, by byte value
      {0, "alt.\xE9", "alt.z", 1},          // bytes unsigned
      {0, "same", "same", 0},
      {1, " ", "!", -1},                    // enabled before disabled
      {1, "!", "!", 0},
      {2, "Never", "1/1/1990", -1},         // "Never" first
      {2, "12/31/1999", "1/1/2000", -1},
      {2, "2/1/2000", "1/31/2000", 1},
      {2, "Never", "Never", 0},
      {3, "9", "10", -1},                   // numerically, not as text
      {3, "100", "100", 0},
      {4, "65536", "4000", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.column) + " " + c.a + " vs " + c.b);
    EXPECT_EQ(compareColumnTexts(c.column, c.a, c.b), c.expected);
    // Swapping the arguments must negate the result; a sort needs that symmetry to give a
    // consistent order.
    EXPECT_EQ(compareColumnTexts(c.column, c.b, c.a), -c.expected);
  }
  EXPECT_EQ(zn::lastUpdatedKey("Never"), 0);
  // The year weighs 10000, the month 100 and the day 1, and the sum is multiplied by the number of
  // parts. So 12/31/1999 gives 59973693 and 1/1/2000 gives 60000303, which puts them in date
  // order.
  EXPECT_EQ(zn::lastUpdatedKey("1/25/2000"), 3 * (25 + 100 * 1 + 10000 * 2000));
  // Two parts take the month and day weights and a factor of 2, giving 608, so a date without a
  // year sorts before full dates but after "Never".
  EXPECT_EQ(zn::lastUpdatedKey("3/4"), 2 * (4 + 100 * 3));
}

TEST(NewsgroupSorting, DirectionRule) {
  // At start: column 0 ascending, so a first click on "Newsgroups" sorts descending.
  EXPECT_TRUE(zn::sortDescendingAfterClick(0, 0, false));
  EXPECT_FALSE(zn::sortDescendingAfterClick(0, 0, true));
  // A click that changes the column starts ascending whatever the previous direction was; only a
  // repeated click on the same column toggles it.
  EXPECT_FALSE(zn::sortDescendingAfterClick(4, 0, true));
  EXPECT_FALSE(zn::sortDescendingAfterClick(4, 0, false));
}

// Adding is still allowed at 14 rows and refused from 15. Removing needs at least one selected
// row, while properties needs exactly one, so two selected rows turn it off.
TEST(NewsgroupCommands, States) {
  struct Case {
    int rows, selected;
    bool add, remove, properties;
  } cases[] = {{0, 0, true, false, false},   {3, 1, true, true, true},
               {3, 2, true, true, false},    {14, 0, true, false, false},
               {15, 1, false, true, true},   {17, 0, false, false, false}};
  for (const Case& c : cases) {
    const zn::CommandStates s = zn::commandStates(c.rows, c.selected);
    EXPECT_EQ(s.add, c.add) << c.rows;
    EXPECT_EQ(s.remove, c.remove) << c.selected;
    EXPECT_EQ(s.properties, c.properties) << c.selected;
  }
}

TEST(NewsgroupCommands, ContextMenuShapes) {
  using V = std::vector<int>;
  EXPECT_EQ(zn::contextMenuCommands({}), V{});
  // Two enabled rows yield 32784 once, not once per row. A mixed selection gets both 32783 and
  // 32784, in that order, and an empty one gets no menu entries at all.
  EXPECT_EQ(zn::contextMenuCommands({" ", " "}), (V{32784, 32780, 32781}));
  EXPECT_EQ(zn::contextMenuCommands({" ", "!"}), (V{32783, 32784, 32780, 32781}));
  EXPECT_EQ(zn::contextMenuCommands({"!"}), (V{32783, 32780, 32781}));
}

// In each case 2 * down + newCarry equals dy + carry, with the half rounded toward zero. A resize
// by 3 moves 1 and carries 1; a following resize by 1 then moves 1 and carries 0, so 4 pixels in
// total move by exactly 2.
TEST(MainWindowLayout, HalfStepsCarryTheOddPixel) {
  struct Case {
    int dy, carry, down, newCarry;
  } cases[] = {{3, 0, 1, 1}, {1, 1, 1, 0}, {4, 0, 2, 0},   {-3, 0, -1, -1},
               {-1, -1, -1, 0}, {0, 1, 0, 1}, {-1, 1, 0, 0}};
  for (const Case& c : cases) {
    const zn::HalfStep s = zn::halfStep(c.dy, c.carry);
    EXPECT_EQ(s.down, c.down) << c.dy << " " << c.carry;
    EXPECT_EQ(s.carry, c.newCarry) << c.dy << " " << c.carry;
  }
}

TEST(WindowStateRecord, RoundTripAndFileBytes) {
  zn::WindowState w;
  const int32_t normal[4] = {10, 20, -300, 400};
  for (int i = 0; i < 4; ++i) w.normal[i] = normal[i];
  const int32_t widths[5] = {205, 55, 80, 90, 80};
  for (int i = 0; i < 5; ++i) w.columnWidths[i] = widths[i];
  w.length = 44;
  w.flags = 0;
  // This value exceeds the signed 32-bit range, so it survives only if the field is written and
  // read back as unsigned.
  w.showCommand = 4000000000u;
  w.minPosition[0] = w.minPosition[1] = -1;
  w.maxPosition[0] = -8;
  w.maxPosition[1] = -9;
  w.userIndex = -1;
  const std::string line = zn::formatWindowState(w);
  EXPECT_EQ(line, "10 20 -300 400 205 55 80 90 80 44 0 4000000000 -1 -1 -8 -9 -1");
  const std::string bytes = zn::windowStateFileBytes(w);
  ASSERT_EQ(bytes.size(), line.size() + 2);
  // The line ending is stored as it is; only the characters before it are complemented.
  EXPECT_EQ(bytes.substr(line.size()), "\r\n");
  // The operator ~ promotes to int, so the cast back to char is needed for the two sides to
  // compare equal.
  for (size_t i = 0; i < line.size(); ++i) EXPECT_EQ(char(~line[i]), bytes[i]);
  const auto back = zn::windowStateFromFile(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(zn::formatWindowState(*back), line);
}

TEST(WindowStateRecord, OnlySeventeenNumbersMakeARecord) {
  EXPECT_FALSE(zn::parseWindowState("1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16"));
  EXPECT_FALSE(zn::parseWindowState(""));
  EXPECT_FALSE(zn::parseWindowState("1 2 3 4 5 6 7 8 9 10 11 x 13 14 15 16 17"));
  // One number too large for 32 bits rejects the whole record, even with sixteen good ones before
  // it.
  EXPECT_FALSE(zn::parseWindowState("1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 99999999999"));
  EXPECT_FALSE(zn::windowStateFromFile(""));
  // The file holds the line complemented: a plain line is not a record.
  EXPECT_FALSE(zn::windowStateFromFile("1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17\r\n"));
  // The fifth number is the first column width. 65616 is 65536 + 80: parsing accepts it, and
  // savedColumnWidth reduces it to 80.
  const auto w = zn::parseWindowState("1 2 3 4 65616 6 7 8 9 10 11 2 13 14 15 16 1");
  ASSERT_TRUE(w);
  EXPECT_EQ(zn::savedColumnWidth(w->columnWidths[0]), 80);
  EXPECT_EQ(w->userIndex, 1);
}

TEST(WindowStateRecord, StartRules) {
  // A window saved minimised must not start that way, so these three values become 9; others pass
  // through unchanged.
  for (uint32_t minimised : {2u, 6u, 7u}) EXPECT_EQ(zn::startShowCommand(minimised), 9u);
  for (uint32_t other : {1u, 3u, 9u}) EXPECT_EQ(zn::startShowCommand(other), other);
  EXPECT_EQ(zn::initialUserIndex(1, 2), 1);
  EXPECT_EQ(zn::initialUserIndex(5, 2), 0);
  EXPECT_EQ(zn::initialUserIndex(-1, 2), 0);
  // Valid indexes run from 0 to count - 1, so 2 of 2 is already out of range and falls back to 0.
  EXPECT_EQ(zn::initialUserIndex(2, 2), 0);
  // With no users the result is still 0, which is not a usable index, so the count has to be
  // checked separately.
  EXPECT_EQ(zn::initialUserIndex(0, 0), 0);
}

TEST(UserConfigPaths, PerUserAndWindowState) {
  EXPECT_EQ(zn::userConfigPath("C:\\Palm\\SmithJ"), "C:\\Palm\\SmithJ\\Zennet\\zn.dat");
  EXPECT_EQ(zn::userConfigFolder("C:\\Palm\\SmithJ"), "C:\\Palm\\SmithJ\\Zennet");
  EXPECT_EQ(zn::userFiltersPath("C:\\Palm\\SmithJ"), "C:\\Palm\\SmithJ\\Zennet\\filters.dat");
  EXPECT_EQ(zn::earlierUserConfigPath("C:\\Palm\\SmithJ"), "C:\\Palm\\SmithJ\\zn.dat");
  EXPECT_EQ(zn::windowStatePathFor("C:\\Zennet\\Zenset.exe"), "C:\\Zennet\\Zenset.dat");
  // Only a dot after the last backslash starts an extension. The dot in the folder name is left
  // alone and ".dat" is appended.
  EXPECT_EQ(zn::windowStatePathFor("C:\\a.b\\Zenset"), "C:\\a.b\\Zenset.dat");
}

}  // namespace
