/*
 * Tests how a user's choice in the action dialog ends up in the preference record, without opening
 * a window. configureConduit gets a raw record and a ScriptedDialog, which works the
 * HotSyncActionChoice it is handed as a user would; the tests then compare the result, the choice
 * and the record's bytes. Other tests use HotSyncActionChoice on its own, and zensetCommand, which
 * builds the path of zenset.exe within a fixed size.
 */
#include "conduit/action/action.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace zn;

// Plays a user at the dialog: radio clicks, then OK (with or without "Set as default")
// or Cancel. Remembers what the dialog started with.
struct ScriptedDialog : ActionDialogRunner {
  std::vector<int> clicks;
  bool ok = true;
  bool setAsDefault = false;
  int calls = 0;
  int seenPreselected = 0;
  int seenStartAction = 0;
  int finalAction = 0;

  bool choose(HotSyncActionChoice& choice) override {
    ++calls;
    // Both start values are read before the clicks are played, since select changes chosenAction.
    seenPreselected = choice.preselected();
    seenStartAction = choice.chosenAction();
    for (int c : clicks) choice.select(c);
    if (ok) {
      choice.accept(setAsDefault);
    } else {
      choice.cancel();
    }
    // Read after accept or cancel, which change the code: accept(true) turns 2 into 12, cancel
    // gives -1.
    finalAction = choice.chosenAction();
    return ok;
  }
};

// A record of HotSync Manager's size filled with a pattern, so that stray writes show.
std::vector<unsigned char> makeRecord(int32_t syncType, int32_t kind) {
  std::vector<unsigned char> rec(600);
  // The values wrap at 256: byte 36 is 255 and byte 37 is 6.
  for (size_t i = 0; i < rec.size(); ++i) rec[i] = static_cast<unsigned char>(i * 7 + 3);
  writeRecordInt(rec.data(), kPrefSyncTypeOffset, syncType);
  writeRecordInt(rec.data(), kPrefKindOffset, kind);
  return rec;
}

// The chosen code is 1 or 2, plus 10 when set as default, or -1 after Cancel. The kind comes out
// as 2 after a plain OK, 1 after OK with the default ticked and 0 after Cancel.
struct ConfigureCase {
  const char* name;
  int32_t syncTypeIn;
  std::vector<int> clicks;
  bool ok;
  bool setAsDefault;
  int expectPreselected;
  int expectChosen;
  int32_t expectResult;
  int32_t expectSyncType;
  int32_t expectKind;
};

// Sync type 6 preselects 2, the other listed types preselect 1. In "synchronize + default", 6
// preselects 2, the click selects 1, accept(true) makes it 11, and the record gets sync type 0 and
// kind 1. OK turns types such as 3 or -7 into 0, while Cancel leaves the stored type as it was.
TEST(ConfigureConduit, TableOfUserActions) {
  const ConfigureCase cases[] = {
      {"do nothing on entry, OK", 6, {}, true, false, 2, 2, 0, 6, 2},
      {"type 0 on entry, OK", 0, {}, true, false, 1, 1, 0, 0, 2},
      {"type 1 on entry, OK", 1, {}, true, false, 1, 1, 0, 0, 2},
      {"type 2 on entry, OK", 2, {}, true, false, 1, 1, 0, 0, 2},
      {"type 3 on entry, OK", 3, {}, true, false, 1, 1, 0, 0, 2},
      {"unknown type on entry, OK", -7, {}, true, false, 1, 1, 0, 0, 2},
      {"do nothing + default", 0, {2}, true, true, 1, 12, 0, 6, 1},
      {"synchronize + default", 6, {1}, true, true, 2, 11, 0, 0, 1},
      {"clicked back and forth", 0, {2, 1, 2}, true, false, 1, 2, 0, 6, 2},
      {"default kept choice", 6, {}, true, true, 2, 12, 0, 6, 1},
      {"cancel after a change", 1, {2}, false, false, 1, -1, -1, 1, 0},
      {"cancel with default ticked", 6, {1}, false, true, 2, -1, -1, 6, 0},
      {"cancel without a change", 3, {}, false, false, 1, -1, -1, 3, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // No row expects a kind of 77, so the check below proves that the field is written even after
    // Cancel.
    auto rec = makeRecord(c.syncTypeIn, 77);
    const auto before = rec;
    ScriptedDialog dlg;
    dlg.clicks = c.clicks;
    dlg.ok = c.ok;
    dlg.setAsDefault = c.setAsDefault;

    EXPECT_EQ(configureConduit(rec.data(), dlg), c.expectResult);
    EXPECT_EQ(dlg.calls, 1);
    EXPECT_EQ(dlg.seenPreselected, c.expectPreselected);
    EXPECT_EQ(dlg.seenStartAction, c.expectPreselected);
    EXPECT_EQ(dlg.finalAction, c.expectChosen);
    EXPECT_EQ(readRecordInt(rec.data(), kPrefSyncTypeOffset), c.expectSyncType);
    EXPECT_EQ(readRecordInt(rec.data(), kPrefKindOffset), c.expectKind);
    // Nothing but the two fields changes.
    for (size_t i = 0; i < rec.size(); ++i) {
      // The sync type must lie within these eight bytes too, or the rows that change it would fail
      // here.
      if (i >= kPrefKindOffset && i < kPrefKindOffset + 8) continue;
      ASSERT_EQ(rec[i], before[i]) << "byte " << i;
    }
  }
}

TEST(ConfigureConduit, RecordOfTheMinimumSize) {
  // The last field ends at byte 523: a record of exactly that size is enough.
  std::vector<unsigned char> rec(kPrefRecordMinSize, 0xEE);
  writeRecordInt(rec.data(), kPrefSyncTypeOffset, 6);
  ScriptedDialog dlg;
  // Type 6 preselects 2, so this click is what makes the sync type change to 0.
  dlg.clicks = {1};
  EXPECT_EQ(configureConduit(rec.data(), dlg), 0);
  EXPECT_EQ(readRecordInt(rec.data(), kPrefSyncTypeOffset), 0);
  EXPECT_EQ(readRecordInt(rec.data(), kPrefKindOffset), 2);
}

TEST(ConfigureConduit, MissingRecordShowsNoDialog) {
  ScriptedDialog dlg;
  // Cancel gives -1 as well, so only the call count shows that the dialog was skipped.
  EXPECT_EQ(configureConduit(nullptr, dlg), -1);
  EXPECT_EQ(dlg.calls, 0);
}

TEST(ConfigureConduit, RecordFieldsAreLittleEndianOnThisMachine) {
  unsigned char rec[kPrefRecordMinSize] = {};
  // Four different bytes, so that any wrong order shows.
  writeRecordInt(rec, kPrefSyncTypeOffset, 0x01020306);
  const unsigned char expect[] = {0x06, 0x03, 0x02, 0x01};
  EXPECT_EQ(std::memcmp(rec + kPrefSyncTypeOffset, expect, 4), 0);
}

TEST(HotSyncActionChoice, StartsWithThePreselectedChoice) {
  const struct {
    int preselected, expect;
  } cases[] = {{1, 1}, {2, 2}, {0, 1}, {3, 1}, {-1, 1}};
  for (const auto& c : cases) {
    HotSyncActionChoice choice(c.preselected);
    EXPECT_EQ(choice.preselected(), c.expect) << c.preselected;
    EXPECT_EQ(choice.chosenAction(), c.expect) << c.preselected;
    EXPECT_FALSE(choice.setAsDefault());
  }
  EXPECT_EQ(HotSyncActionChoice().chosenAction(), 1);
}

TEST(HotSyncActionChoice, ClicksOkAndCancel) {
  HotSyncActionChoice choice(1);
  choice.select(2);
  EXPECT_EQ(choice.chosenAction(), 2);
  choice.select(5);  // not a radio button of the dialog
  EXPECT_EQ(choice.chosenAction(), 2);
  choice.select(1);
  EXPECT_EQ(choice.chosenAction(), 1);
  choice.accept(true);
  EXPECT_EQ(choice.chosenAction(), 11);
  EXPECT_TRUE(choice.setAsDefault());

  HotSyncActionChoice other(2);
  other.accept(false);
  EXPECT_EQ(other.chosenAction(), 2);
  // Cancel replaces the code even after an accepted OK.
  other.cancel();
  EXPECT_EQ(other.chosenAction(), -1);
}

TEST(ZensetCommand, FolderAndLimits) {
  // The suffix has 11 characters and the NUL takes one more: 500 + 11 + 1 = 512.
  const std::string exactFit(kZensetCommandSize - 1 - 11, 'd');  // 500 bytes
  const struct {
    const char* name;
    std::string folder;
    bool ok;
    std::string command;
  } cases[] = {
      {"installed folder", "C:\\Program Files\\Zennet", true,
       "C:\\Program Files\\Zennet\\zenset.exe"},
      {"no value", "", true, "\\zenset.exe"},
      {"exactly 512 bytes with NUL", exactFit, true, exactFit + "\\zenset.exe"},
      {"one byte too long", exactFit + "d", false, ""},
      {"far too long", std::string(5000, 'x'), false, ""},
      {"embedded NUL ends the folder", std::string("C:\\Z\0junk", 9), true, "C:\\Z\\zenset.exe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Not empty at the start, so the failing rows prove that the command is cleared rather than
    // left alone.
    std::string command = "stale";
    EXPECT_EQ(zensetCommand(c.folder, command), c.ok);
    EXPECT_EQ(command, c.command);
    EXPECT_LT(command.size(), kZensetCommandSize);
  }
}

}  // namespace
