// HotSync Manager's stored actions and its command line.
#include <gtest/gtest.h>

#include "platform/hotsync/actions.h"
#include "platform/hotsync/command_line.h"
#include "tests/support/temp_dir.h"

using zntest::TempDir;

// takeSyncType reads the action and uses up a pending choice in the same step, so the order of the
// calls below matters. loadAction only looks.
TEST(HotSyncActions, DefaultIsSynchronizeAndNextOnlyIsUsedOnce) {
  TempDir dir;
  const std::string user = dir.path();
  EXPECT_EQ(zn::takeSyncType(user, "Zennet"), zn::kSyncTypeSynchronize) << "nothing stored";

  ASSERT_TRUE(zn::applyPreference(user, "Zennet", zn::kPreferenceNextOnly, zn::kSyncTypeDoNothing));
  EXPECT_EQ(zn::takeSyncType(user, "Zennet"), zn::kSyncTypeDoNothing);
  EXPECT_EQ(zn::takeSyncType(user, "Zennet"), zn::kSyncTypeSynchronize) << "used up";

  ASSERT_TRUE(zn::applyPreference(user, "Zennet", zn::kPreferenceDefault, zn::kSyncTypeDoNothing));
  EXPECT_EQ(zn::takeSyncType(user, "Zennet"), zn::kSyncTypeDoNothing);
  EXPECT_EQ(zn::takeSyncType(user, "Zennet"), zn::kSyncTypeDoNothing) << "a default stays";

  // The default is still "do nothing" from above, and this adds a one-time choice on top of it.
  ASSERT_TRUE(zn::applyPreference(user, "Zennet", zn::kPreferenceNextOnly, zn::kSyncTypeSynchronize));
  // This preference kind succeeds but stores nothing, so the 3 appears nowhere: the action stays
  // at default 6 with a pending 0.
  ASSERT_TRUE(zn::applyPreference(user, "Zennet", zn::kPreferenceNone, 3));
  EXPECT_EQ(zn::loadAction(user, "Zennet"), (zn::HotSyncAction{6, true, 0})) << "kind 0 keeps all";
  // The pending choice comes first, then the default that was kept underneath it.
  EXPECT_EQ(zn::takeSyncType(user, "Zennet"), zn::kSyncTypeSynchronize);
  EXPECT_EQ(zn::takeSyncType(user, "Zennet"), zn::kSyncTypeDoNothing);

  // A one-time 6 is pending when the default is set to 0. Were it kept, the action would load as
  // {0, true, 6}.
  ASSERT_TRUE(zn::applyPreference(user, "Zennet", zn::kPreferenceNextOnly, 6));
  ASSERT_TRUE(zn::applyPreference(user, "Zennet", zn::kPreferenceDefault, 0));
  EXPECT_EQ(zn::loadAction(user, "Zennet"), (zn::HotSyncAction{0, false, 0}))
      << "a new default replaces a pending next-HotSync choice";
}

TEST(HotSyncActions, ConduitsKeepTheirOwnLinesAndBadLinesAreSkipped) {
  TempDir dir;
  const std::string user = dir.path();
  // A line holds the conduit's name, its default action and the next-only action, split by tabs,
  // with "-" when none is pending. The first line has no tabs and the last has no number, so both
  // are bad.
  zntest::writeFileBytes(dir.file("HotSyncActions.txt"),
                         "garbage line\r\nOther Conduit\t2\t-\r\nBroken\tx\t-\r\n");
  // Saving rewrites the whole file: the other conduit's line is kept, the bad lines vanish and
  // Zennet's is added. {6, true, 0} is written as "Zennet\t6\t0".
  ASSERT_TRUE(zn::saveAction(user, "Zennet", {6, true, 0}));
  EXPECT_EQ(zn::loadAction(user, "Other Conduit"), (zn::HotSyncAction{2, false, 0}));
  EXPECT_EQ(zn::loadAction(user, "Zennet"), (zn::HotSyncAction{6, true, 0}));
  // A conduit without a readable line gets the default action, the same as one never stored.
  EXPECT_EQ(zn::loadAction(user, "Broken"), zn::HotSyncAction{});
  EXPECT_EQ(zntest::readFileBytes(dir.file("HotSyncActions.txt")),
            "Other Conduit\t2\t-\r\nZennet\t6\t0\r\n");
  // A tab or line end in a name would split its line into wrong fields or lines, so such names are
  // refused, as is an empty one.
  EXPECT_FALSE(zn::saveAction(user, "", {}));
  EXPECT_FALSE(zn::saveAction(user, "tab\tname", {}));
  EXPECT_FALSE(zn::saveAction(user, "line\nname", {}));
}

// The same command object goes through all the parses, so the checks also show that nothing of an
// earlier command line survives in it.
TEST(HotSyncCommandLine, ParsesSyncAndResidentAndRejectsTheRest) {
  zn::HotSyncCommand c;
  std::string error;
  ASSERT_TRUE(zn::parseHotSyncCommand({}, c, error));
  EXPECT_EQ(c.mode, zn::HotSyncCommand::Mode::resident);

  // "-3" begins with a dash but is still taken as the value of --sync-type.
  ASSERT_TRUE(zn::parseHotSyncCommand({"sync", "--user-folder", "C:\\u", "--handheld", "C:\\h",
                                       "--log", "C:\\l.txt", "--conduit", "C:\\c.dll",
                                       "--sync-type", "-3"},
                                      c, error))
      << error;
  EXPECT_EQ(c.mode, zn::HotSyncCommand::Mode::sync);
  EXPECT_EQ(c.userFolder, "C:\\u");
  EXPECT_EQ(c.handheld, "C:\\h");
  EXPECT_EQ(c.logFile, "C:\\l.txt");
  EXPECT_EQ(c.conduit, "C:\\c.dll");
  EXPECT_EQ(c.syncType, -3);

  // The options may come in any order. The -3 of the parse before must be gone.
  ASSERT_TRUE(zn::parseHotSyncCommand({"sync", "--conduit", "c", "--log", "l", "--handheld", "h",
                                       "--user-folder", "u"},
                                      c, error));
  EXPECT_FALSE(c.syncType.has_value());

  // Without --conduit, the registered conduits run.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"sync", "--user-folder", "u", "--handheld", "h", "--log", "l"},
        std::vector<std::string>{"configure", "--user-folder", "u"}}) {
    ASSERT_TRUE(zn::parseHotSyncCommand(args, c, error)) << error;
    EXPECT_EQ(c.conduit, "");
  }

  // In order: an unknown command, no options, no log, no handheld, an option without its value, a
  // sync type that is not a number, and an unknown option.
  const std::vector<std::vector<std::string>> bad = {
      {"frobnicate"},
      {"sync"},
      {"sync", "--user-folder", "u", "--handheld", "h", "--conduit", "c"},
      {"sync", "--user-folder", "u", "--log", "l", "--conduit", "c"},
      {"sync", "--user-folder", "u", "--handheld", "h", "--log", "l", "--conduit"},
      {"sync", "--user-folder", "u", "--handheld", "h", "--log", "l", "--conduit", "c",
       "--sync-type", "two"},
      {"sync", "--user-folder", "u", "--handheld", "h", "--log", "l", "--conduit", "c",
       "--colour", "red"},
  };
  for (const auto& args : bad) {
    // Emptied each time, so that every refusal has to supply its own message.
    error.clear();
    EXPECT_FALSE(zn::parseHotSyncCommand(args, c, error)) << args.size();
    EXPECT_FALSE(error.empty());
  }
}

TEST(HotSyncCommandLine, AUserByNameInsteadOfByFolder) {
  zn::HotSyncCommand c;
  std::string error;
  // The blank in the name is harmless because each argument arrives as a separate string.
  ASSERT_TRUE(zn::parseHotSyncCommand({"sync", "--user", "Jane Smith", "--handheld", "h", "--log",
                                       "l", "--conduit", "c"},
                                      c, error))
      << error;
  EXPECT_EQ(c.user, "Jane Smith");
  EXPECT_EQ(c.userFolder, "");
  ASSERT_TRUE(zn::parseHotSyncCommand({"configure", "--user", "Jane", "--conduit", "c"}, c, error));
  EXPECT_EQ(c.mode, zn::HotSyncCommand::Mode::configure);
  EXPECT_EQ(c.user, "Jane");

  // Exactly one of --user and --user-folder must be given: the first case has both, the other two
  // have neither.
  const std::vector<std::vector<std::string>> bad = {
      {"sync", "--user", "J", "--user-folder", "u", "--handheld", "h", "--log", "l", "--conduit", "c"},
      {"configure", "--conduit", "c"},
      {"sync", "--handheld", "h", "--log", "l", "--conduit", "c"},
  };
  for (const auto& args : bad) {
    error.clear();
    EXPECT_FALSE(zn::parseHotSyncCommand(args, c, error)) << args.size();
    EXPECT_FALSE(error.empty());
  }
}

// A closing backslash on the user folder must not be doubled.
TEST(HotSyncCommandLine, ConduitFolderIsTheUserFolderPlusZennet) {
  EXPECT_EQ(zn::conduitFolderPath("C:\\Palm\\SmithJ"), "C:\\Palm\\SmithJ\\Zennet");
  EXPECT_EQ(zn::conduitFolderPath("C:\\Palm\\SmithJ\\"), "C:\\Palm\\SmithJ\\Zennet");
}
