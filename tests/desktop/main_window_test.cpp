// Zenset's main window as the user meets it: a real window on its template, played from
// inside this process, over the stand-in Install Aide with two handheld users in a desktop
// of the test's own: the user chosen at start, loading and saving each user's zn.dat, the
// window-state file, the list's commands, keys, context menu, sorting and resize layout.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "desktop/installaide/install_aide_win.h"
#include "desktop/main_window_win.h"
#include "desktop/newsgroup_list.h"
#include "desktop/program_win.h"
#include "lib/appkit/dialog.h"
#include "lib/appkit/menu.h"
#include "lib/userconfig/config_file.h"
#include "lib/userconfig/protect.h"
#include "resources/desktop/main_ids.h"
#include "resources/desktop/zenset_ids.h"
#include "tests/desktop/test_desktop.h"
#include "tests/support/temp_dir.h"
#include "tests/support/win/dialog_sequence.h"
#include "tests/support/win/window_script.h"

namespace {

namespace fs = std::filesystem;
using zntest::DialogSequence;
using zntest::SeenDialog;
using zntest::WindowScript;
using Scene = DialogSequence::Scene;
using Strings = std::vector<std::string>;

// Spelled out here and not loaded from the resources, so that a changed title is noticed by the
// test that compares it.
constexpr char kTitle[] = "Zennet 1.51";

// The id is captured by value because the step runs long after this call has returned; the window
// it acts on is handed in when the scene is played.
WindowScript::Step click(int id) {
  return [id](HWND dlg) { WindowScript::click(dlg, id); };
}
// One-step scenes that answer a message box with a single button, handed to run() after the main
// window's scene in the order the boxes appear.
const Scene kYes = {click(IDYES)};
const Scene kNo = {click(IDNO)};
const Scene kOk = {click(IDOK)};

// The window with the newsgroup and settings dialogs noted instead of opened.
class Window : public zn::MainWindow {
 public:
  using zn::MainWindow::MainWindow;
  // The row arguments in the order of the calls; Add arrives here too, with -1 for "no row yet".
  std::vector<int> propertiesOpened;
  int settingsOpened = 0;

 protected:
  // Nothing opens, so a scene list needs no entry for these dialogs. A test of the real ones must
  // use zn::MainWindow itself.
  void openGroupProperties(int row) override { propertiesOpened.push_back(row); }
  void openSettings() override { ++settingsOpened; }
};

// The defaults give an enabled newsgroup that was never updated, so a test names only the values
// it is about.
zn::GroupConfig group(const std::string& name, int maxMessages = 50, int maxSize = 4000,
                      const std::string& lastUpdated = "Never", bool disabled = false) {
  zn::GroupConfig g;
  g.name = name;
  g.maxMessages = maxMessages;
  g.maxSize = maxSize;
  g.lastUpdated = lastUpdated;
  g.disabled = disabled;
  return g;
}

// Reads from the top row down, so comparing the result checks the order of the rows as well as
// their texts.
Strings column(const appkit::ListView& list, int c) {
  Strings texts;
  for (int row = 0; row < list.rowCount(); ++row) texts.push_back(list.text(row, c));
  return texts;
}

// Index -1 addresses all rows, so the old selection is cleared first and exactly the given rows
// end up selected; an empty list just clears it. The list notifies its parent during these calls,
// so the buttons can be checked right after.
void selectRows(const appkit::ListView& list, const std::vector<int>& rows) {
  ListView_SetItemState(list.hwnd(), -1, 0, LVIS_SELECTED);
  for (int row : rows) ListView_SetItemState(list.hwnd(), row, LVIS_SELECTED, LVIS_SELECTED);
}

// As the list sends it.
void notifyList(HWND w, UINT code, int subItem = 0) {
  // The item stays -1, so a double click sent this way names no row and the window has to take the
  // row from the selection. Being sent and not posted, the notification is fully handled when the
  // call returns.
  NMLISTVIEW n{};
  n.hdr.hwndFrom = GetDlgItem(w, IDC_MAIN_GROUPS);
  n.hdr.idFrom = IDC_MAIN_GROUPS;
  n.hdr.code = code;
  n.iItem = -1;
  n.iSubItem = subItem;
  SendMessageA(w, WM_NOTIFY, IDC_MAIN_GROUPS, reinterpret_cast<LPARAM>(&n));
}

// GetWindowRect answers in screen coordinates. Mapping both corners into the client area of w lets
// positions be compared before and after a resize, wherever the window stands.
RECT controlRect(HWND w, int id) {
  RECT r{};
  GetWindowRect(GetDlgItem(w, id), &r);
  MapWindowPoints(nullptr, w, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// Gives each test a folder tree, an installation place and two users of its own. A test writes the
// files it needs, plays scenes through run() and then reads back what closing the window left on
// disk.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp and GoogleTest then leaves out the test body, but TearDown
    // still runs, so it may not rely on anything prepared below.
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display for windows";
    appkit::initCommonControls();
    ASSERT_TRUE(zntest::makeTestDesktop(dir_, root_, place_));
    // The handheld application was installed already: no offer at start.
    zntest::writeFileBytes(place_.programFolder + "users.dat", "Bob\r\n");
    place_.title = zn::loadText(IDS_PROGRAM_TITLE);
    users({"Bob", "Ann"});  // the selector lists them as Ann, Bob
  }
  // The variable belongs to the whole process, so it is removed after each test to keep it from
  // reaching the next one.
  void TearDown() override { SetEnvironmentVariableA("ZN_DESKTOP_ROOT", nullptr); }

  // Replaces the whole user list and makes a folder for each name. An empty list writes an empty
  // file, which is the case without handheld users; folders made by an earlier call stay.
  void users(const Strings& names) {
    std::string text;
    for (const std::string& n : names) {
      text += n + "\r\n";
      fs::create_directories(folder(n));
    }
    zntest::writeFileBytes(root_ + "\\handheld-users.txt", text);
  }
  std::string folder(const std::string& user) const { return root_ + "\\" + user; }
  // The present layout, with a "Zennet" folder inside the user's folder. The earlier layout had
  // zn.dat directly in folder(user).
  std::string configOf(const std::string& user) const { return folder(user) + "\\Zennet\\zn.dat"; }
  std::string statePath() const { return dir_.file("Zenset.dat"); }

  void writeConfig(const std::string& path, const std::string& server,
                   const std::vector<zn::GroupConfig>& groups) {
    // users() makes only the user's own folder, so the "Zennet" folder below it has to be created
    // before the file can be written.
    fs::create_directories(fs::path(path).parent_path());
    zn::UserConfig c;
    c.server = server;
    c.realName = "Jane Smith";
    c.email = "jane@example.org";
    c.groups = groups;
    // Written with the same protector that readConfig() uses. ASSERT_TRUE returns from the
    // function it stands in, which is why this helper returns nothing.
    ASSERT_TRUE(zn::writeUserConfig(path, c, zn::systemProtector()));
  }
  zn::UserConfig readConfig(const std::string& path) {
    zn::UserConfig c;
    // EXPECT and not ASSERT, because the function has a value to return; after a failed read the
    // caller goes on with whatever c holds.
    EXPECT_TRUE(zn::readUserConfig(path, c, zn::systemProtector()));
    return c;
  }
  Strings groupNames(const std::string& path) {
    Strings names;
    for (const auto& g : readConfig(path).groups) names.push_back(g.name);
    return names;
  }
  // Reads the file anew on each call, so it shows what the last closed window wrote; it is empty
  // when the bytes do not make a whole state.
  std::optional<zn::WindowState> savedState() {
    return zn::windowStateFromFile(zntest::readFileBytes(statePath()));
  }

  // Runs the window; the first scene is the window's own, the others the dialogs it opens.
  std::vector<SeenDialog> run(std::vector<Scene> scenes, Window** seenWindow = nullptr) {
    // A fresh window for each call, so whatever a second run() in one test knows of the first has
    // come through the files.
    Window window(place_, aide_, statePath());
    // Set before the window runs, because the scenes capture the caller's pointer by reference and
    // follow it only when their steps are played. It is still null while the scenes are being
    // built.
    if (seenWindow) *seenWindow = &window;
    // Must exist before window.run(), which returns only after the window has closed; the steps
    // are played from inside that call.
    DialogSequence sequence(std::move(scenes));
    window.run();
    // Fails when a step or scene is left over, for example when an expected message box never
    // opened.
    EXPECT_TRUE(sequence.playedThrough());
    EXPECT_EQ(window.groupsOwned(), 0u);  // every row's GroupConfig freed
    // Copied into the fixture because the window is gone when this function returns.
    lastProperties_ = window.propertiesOpened;
    lastSettings_ = window.settingsOpened;
    // The window is destroyed on return, so the caller must not be left with a pointer to it.
    if (seenWindow) *seenWindow = nullptr;
    return sequence.seen();
  }

  zntest::TempDir dir_;
  std::string root_;
  zn::InstallPlace place_;
  zn::InstallAideLibrary aide_;
  std::vector<int> lastProperties_;
  int lastSettings_ = 0;
};

// The saved user index picks the alphabetically second user; that user's file of the
// earlier layout moves into "Zennet" and is loaded; closing writes it back and the
// window state after it.
TEST_F(MainWindowTest, StartsOnTheSavedUserAndSavesBothFilesOnClose) {
  // Bob's file lies in the folder of the earlier layout and Ann has none, so the names found in
  // the list can come only from the moved file.
  writeConfig(folder("Bob") + "\\zn.dat", "news.bob", {group("comp.lang.c", 9), group("alt.test", 10)});
  zn::WindowState saved;
  const int32_t widths[5] = {65616, 60, 81, 91, 82};  // 65616: 80 in its low 16 bits
  for (int i = 0; i < 5; ++i) saved.columnWidths[i] = widths[i];
  // Left, top, right and bottom: the width is 720 - 20 = 700 and the height 430 - 30 = 400, the
  // two sizes checked once the window is open.
  saved.normal[0] = 20, saved.normal[1] = 30, saved.normal[2] = 20 + 700, saved.normal[3] = 30 + 400;
  saved.length = sizeof(WINDOWPLACEMENT);
  saved.showCommand = 1;
  saved.userIndex = 1;
  zntest::writeFileBytes(statePath(), zn::windowStateFileBytes(saved));

  Window* w = nullptr;
  const Scene main = {[&](HWND hwnd) {
                        EXPECT_EQ(zntest::windowText(hwnd), kTitle);
                        EXPECT_EQ(w->currentUser(), "Bob");
                        EXPECT_EQ(w->configPath(), configOf("Bob"));
                        EXPECT_EQ(SendDlgItemMessageA(hwnd, IDC_MAIN_USER, CB_GETCURSEL, 0, 0), 1);
                        EXPECT_TRUE(IsWindowVisible(GetDlgItem(hwnd, IDC_MAIN_USER)));
                        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(hwnd, IDC_MAIN_USER)));
                        EXPECT_TRUE(IsWindowVisible(GetDlgItem(hwnd, IDC_MAIN_USER_LABEL)));
                        const appkit::ListView list = w->groupList();
                        EXPECT_EQ(column(list, 0), (Strings{"comp.lang.c", "alt.test"}));  // file order
                        // The second column shows a blank for an enabled newsgroup and "!" for a
                        // disabled one.
                        EXPECT_EQ(column(list, 1), (Strings{" ", " "}));
                        EXPECT_EQ(column(list, 2), (Strings{"Never", "Never"}));
                        EXPECT_EQ(column(list, 3), (Strings{"9", "10"}));
                        // The saved 65616 is 65536 + 80; only the low 16 bits count as the width.
                        EXPECT_EQ(list.columnWidth(0), 80);
                        EXPECT_EQ(list.columnWidth(4), 82);
                        EXPECT_EQ(w->settings().server, "news.bob");
                        RECT r{};
                        GetWindowRect(hwnd, &r);
                        EXPECT_EQ(r.right - r.left, 700);
                        EXPECT_EQ(r.bottom - r.top, 400);
                        // Focus on the first control in tab order; Add by the row count.
                        EXPECT_EQ(GetDlgCtrlID(GetFocus()), IDC_MAIN_SETTINGS);
                        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(hwnd, IDC_MAIN_ADD)));
                        // Remove and Properties depend on the selection, which is empty at start;
                        // Add depends only on the number of rows.
                        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(hwnd, IDC_MAIN_REMOVE)));
                        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(hwnd, IDC_MAIN_PROPERTIES)));
                        EXPECT_FALSE(appkit::itemEnabled(GetMenu(hwnd), ID_FILE_REMOVE));
                        char text[64] = {};
                        GetMenuStringA(GetMenu(hwnd), ID_HELP_ABOUT, text, sizeof text, MF_BYCOMMAND);
                        EXPECT_STREQ(text, "&About Zennet...");
                        GetMenuStringA(GetSystemMenu(hwnd, FALSE), IDM_ABOUTBOX, text, sizeof text,
                                       MF_BYCOMMAND);
                        EXPECT_STREQ(text, "&About Zennet...");
                        // An edit, in memory until the close.
                        selectRows(list, {0});
                        SendMessageA(hwnd, WM_COMMAND, ID_GROUP_DISABLE, 0);
                        // Changed directly through the returned reference, without the settings
                        // dialog, to show that closing writes the settings held in memory.
                        w->settings().server = "news.changed";
                      },
                      click(IDC_MAIN_CLOSE)};
  run({main}, &w);
  // The old file must be gone: it is moved, not copied.
  EXPECT_FALSE(fs::exists(folder("Bob") + "\\zn.dat"));
  const zn::UserConfig bob = readConfig(configOf("Bob"));
  EXPECT_EQ(bob.server, "news.changed");
  EXPECT_EQ(bob.realName, "Jane Smith");
  // ASSERT, because the lines after it index into the groups and would read past the end of a
  // shorter list.
  ASSERT_EQ(bob.groups.size(), 2u);
  EXPECT_TRUE(bob.groups[0].disabled);
  EXPECT_EQ(bob.groups[1].maxMessages, 10);
  const auto state = savedState();
  ASSERT_TRUE(state);
  EXPECT_EQ(state->userIndex, 1);
  // The width is written back as plain 80, without the high bits it was loaded with.
  EXPECT_EQ(state->columnWidths[0], 80);
  EXPECT_EQ(state->normal[2] - state->normal[0], 700);
  EXPECT_EQ(state->showCommand, 1u);
  EXPECT_EQ(state->length, sizeof(WINDOWPLACEMENT));
  EXPECT_TRUE(fs::exists(configOf("Ann")) == false);  // only the current user is written
  // What the conduit reads of it at the user's next HotSync.
  zn::UserConfig synced;
  ASSERT_EQ(zn::readUserConfigForSync(configOf("Bob"), synced, zn::systemProtector()), 2);
  EXPECT_EQ(synced.server, "news.changed");
  ASSERT_EQ(synced.groups.size(), 2u);
  // For the sync a disabled newsgroup is told apart by a mark in front of its name, while the
  // enabled one keeps its plain name.
  EXPECT_EQ(synced.groups[0].name, std::string(1, zn::kDisabledNameMark) + "comp.lang.c");
  EXPECT_EQ(synced.groups[1].name, "alt.test");
  EXPECT_EQ(synced.groups[1].maxMessages, 10);
}

TEST_F(MainWindowTest, ASavedStateOutsideTheUsersOrNotWholeChoosesTheFirstUser) {
  writeConfig(configOf("Ann"), "news.ann", {group("ann.group")});
  // The last number of the full lines is the user index and the fifth, 100, the width of the first
  // column. The "16 numbers" line is one number short of the 17 in the others.
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"index 5", zn::encodeConfigFile({"0 0 600 400 100 55 80 90 80 44 0 1 -1 -1 -1 -1 5"})},
      {"index -1", zn::encodeConfigFile({"0 0 600 400 100 55 80 90 80 44 0 1 -1 -1 -1 -1 -1"})},
      {"16 numbers", zn::encodeConfigFile({"0 0 600 400 100 55 80 90 80 44 0 1 -1 -1 -1 1"})},
      {"empty", ""},
  };
  // Each pass overwrites the state that the window of the pass before saved when it closed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    zntest::writeFileBytes(statePath(), c.bytes);
    // A state with an index outside the two users is still whole: only the index is dropped and
    // the saved width of 100 applies. A short or empty file is ignored altogether, so the first
    // column gets its default width of 205.
    const bool whole = std::string(c.name) != "16 numbers" && std::string(c.name) != "empty";
    Window* w = nullptr;
    run({{[&](HWND) {
            EXPECT_EQ(w->currentUser(), "Ann");
            EXPECT_EQ(column(w->groupList(), 0), Strings{"ann.group"});
            EXPECT_EQ(w->groupList().columnWidth(0), whole ? 100 : 205);
          },
          click(IDC_MAIN_CLOSE)}},
        &w);
    const auto state = savedState();
    ASSERT_TRUE(state);
    // Closing replaces the unusable index with 0, the position of Ann.
    EXPECT_EQ(state->userIndex, 0);
  }
}

TEST_F(MainWindowTest, NoHandheldUserKeepsTheConfigurationInTheProgramFolder) {
  // Undoes the two users that SetUp wrote, before the window is made.
  users({});
  // Directly in the program folder, without the "Zennet" folder that a user's configuration has.
  writeConfig(place_.programFolder + "zn.dat", "news.local", {group("local.group")});
  Window* w = nullptr;
  run({{[&](HWND hwnd) {
          EXPECT_FALSE(IsWindowVisible(GetDlgItem(hwnd, IDC_MAIN_USER)));
          EXPECT_FALSE(IsWindowEnabled(GetDlgItem(hwnd, IDC_MAIN_USER)));
          EXPECT_FALSE(IsWindowVisible(GetDlgItem(hwnd, IDC_MAIN_USER_LABEL)));
          EXPECT_EQ(column(w->groupList(), 0), Strings{"local.group"});
          selectRows(w->groupList(), {0});
          SendMessageA(hwnd, WM_COMMAND, ID_GROUP_DISABLE, 0);
        },
        click(IDC_MAIN_CLOSE)}},
      &w);
  const zn::UserConfig c = readConfig(place_.programFolder + "zn.dat");
  ASSERT_EQ(c.groups.size(), 1u);
  EXPECT_TRUE(c.groups[0].disabled);
  ASSERT_TRUE(savedState());
  // -1 stands for no user chosen, the same value that falls back to the first user when there are
  // users to choose from.
  EXPECT_EQ(savedState()->userIndex, -1);
}

// The first switch saves the edits of the user shown at start into that user's own file;
// the new user's missing file is created at once and the previous server stays shown.
TEST_F(MainWindowTest, SwitchingUsersSavesTheOneLeftAndLoadsTheOther) {
  writeConfig(configOf("Ann"), "news.ann", {group("ann.one"), group("ann.two")});
  Window* w = nullptr;
  // The first step stays inside its SendMessage until the second scene has answered the box, so
  // the second step already finds the row removed.
  const Scene main = {
      [&](HWND hwnd) {
        EXPECT_EQ(w->currentUser(), "Ann");
        selectRows(w->groupList(), {0});
        // As the button sends it; the box runs inside and is answered Yes.
        SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDC_MAIN_REMOVE, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(hwnd, IDC_MAIN_REMOVE)));
      },
      [&](HWND hwnd) {
        EXPECT_EQ(column(w->groupList(), 0), Strings{"ann.two"});
        // CB_SETCURSEL sends no CBN_SELCHANGE to the parent, so the notification is sent by hand
        // as if the user had picked the entry.
        SendDlgItemMessageA(hwnd, IDC_MAIN_USER, CB_SETCURSEL, 1, 0);
        SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDC_MAIN_USER, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(GetDlgItem(hwnd, IDC_MAIN_USER)));
        // Checked while the window is still open, so it is the switch that saved Ann's file and
        // not the close.
        EXPECT_EQ(groupNames(configOf("Ann")), Strings{"ann.two"});
        EXPECT_EQ(w->currentUser(), "Bob");
        EXPECT_EQ(w->groupList().rowCount(), 0);
        // Bob's new file is empty and gives no server, so Ann's stays in the settings and is
        // written to Bob's file at the close.
        EXPECT_EQ(w->settings().server, "news.ann");
        EXPECT_TRUE(fs::exists(configOf("Bob")));
        EXPECT_EQ(zntest::readFileBytes(configOf("Bob")), "");
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(hwnd, IDC_MAIN_ADD)));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(hwnd, IDC_MAIN_REMOVE)));
      },
      click(IDC_MAIN_CLOSE)};
  const auto seen = run({main, kYes}, &w);
  // Entry 0 is the main window itself and entry 1 the box, the same order as the scenes passed to
  // run().
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].caption, "Confirm Newsgroup Delete");
  EXPECT_EQ(seen[1].text(), "Are you sure you want to permanently remove this newsgroup?");
  EXPECT_EQ(seen[1].icon, nullptr);
  EXPECT_EQ(seen[1].buttonIds, (std::vector<int>{IDYES, IDNO}));
  const zn::UserConfig bob = readConfig(configOf("Bob"));
  EXPECT_EQ(bob.server, "news.ann");
  EXPECT_TRUE(bob.groups.empty());
  EXPECT_EQ(savedState()->userIndex, 1);
}

TEST_F(MainWindowTest, FifteenRowsDisableAddAndPluralRemoveAsksOnce) {
  std::vector<zn::GroupConfig> groups;
  for (int i = 0; i < 15; ++i) groups.push_back(group("group." + std::to_string(i)));
  writeConfig(configOf("Ann"), "news.ann", groups);
  Window* w = nullptr;
  const Scene main = {
      [&](HWND hwnd) {
        // 15 rows is the first count at which Add is unavailable, both as a button and in the
        // menu.
        EXPECT_EQ(w->groupList().rowCount(), 15);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(hwnd, IDC_MAIN_ADD)));
        EXPECT_FALSE(appkit::itemEnabled(GetMenu(hwnd), ID_FILE_ADD));
        // Delete with nothing selected does nothing.
        SetFocus(GetDlgItem(hwnd, IDC_MAIN_GROUPS));
        // No box may open here. If one did, it would use up the No meant for the next step, and
        // the later counts would no longer fit.
        WindowScript::key(hwnd, VK_DELETE);
      },
      [&](HWND hwnd) {
        // Two selected rows: Remove works on several rows at once, Properties needs exactly one.
        selectRows(w->groupList(), {3, 7});
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(hwnd, IDC_MAIN_REMOVE)));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(hwnd, IDC_MAIN_PROPERTIES)));
        EXPECT_TRUE(appkit::itemEnabled(GetMenu(hwnd), ID_FILE_REMOVE));
        EXPECT_FALSE(appkit::itemEnabled(GetMenu(hwnd), ID_FILE_PROPERTIES));
        WindowScript::key(hwnd, VK_DELETE);  // answered No
      },
      [&](HWND hwnd) {
        EXPECT_EQ(w->groupList().rowCount(), 15);
        SendMessageA(hwnd, WM_COMMAND, ID_FILE_REMOVE, 0);  // answered Yes
      },
      [&](HWND hwnd) {
        EXPECT_EQ(w->groupList().rowCount(), 13);
        // The number of owned GroupConfig objects has to fall together with the rows; one left
        // behind would show here as 14 or 15.
        EXPECT_EQ(w->groupsOwned(), 13u);
        // With rows 3 and 7 removed, group.4 moves up into row 3.
        EXPECT_EQ(w->groupList().text(3, 0), "group.4");
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(hwnd, IDC_MAIN_ADD)));
        EXPECT_TRUE(appkit::itemEnabled(GetMenu(hwnd), ID_FILE_ADD));
        // The selected rows were the removed ones, so nothing is selected any more and both
        // buttons are disabled again.
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(hwnd, IDC_MAIN_REMOVE)));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(hwnd, IDC_MAIN_PROPERTIES)));
      },
      click(IDC_MAIN_CLOSE)};
  // No answers the Delete key and Yes the menu command. Three windows in all means one question
  // for both rows, not one for each.
  const auto seen = run({main, kNo, kYes}, &w);
  ASSERT_EQ(seen.size(), 3u);
  for (int i : {1, 2})
    EXPECT_EQ(seen[i].text(), "Are you sure you want to permanently remove these newsgroups?");
  EXPECT_EQ(readConfig(configOf("Ann")).groups.size(), 13u);
}

// A file with more newsgroups than the window adds is loaded and saved whole: every row
// shown, Add unavailable until fewer than 15 remain, and the file unchanged by a close.
TEST_F(MainWindowTest, MoreThanFifteenNewsgroupsAreKeptWhole) {
  // 16 is the first count above the limit and 20 one well beyond it; the file of the last pass is
  // used again after the loop.
  for (int count : {16, 20}) {
    SCOPED_TRACE(count);
    std::vector<zn::GroupConfig> groups;
    // Numbering starts at 10, so the last name is 9 + count: with 20 newsgroups they run from
    // group.10 to group.29.
    for (int i = 10; i < 10 + count; ++i) groups.push_back(group("group." + std::to_string(i)));
    writeConfig(configOf("Ann"), "news.ann", groups);
    const std::string before = zntest::readFileBytes(configOf("Ann"));
    Window* w = nullptr;
    const Scene main = {[&](HWND hwnd) {
                          EXPECT_EQ(w->groupList().rowCount(), count);
                          EXPECT_EQ(w->groupList().text(count - 1, 0),
                                    "group." + std::to_string(9 + count));
                          EXPECT_FALSE(IsWindowEnabled(GetDlgItem(hwnd, IDC_MAIN_ADD)));
                          EXPECT_FALSE(appkit::itemEnabled(GetMenu(hwnd), ID_FILE_ADD));
                        },
                        click(IDC_MAIN_CLOSE)};
    run({main}, &w);
    // The bytes are compared, so a change in the order, the number or any stored value of the
    // newsgroups would show.
    EXPECT_EQ(zntest::readFileBytes(configOf("Ann")), before);
  }

  // 20 rows: removing down to 15 leaves Add unavailable, one more makes it available.
  Window* w = nullptr;
  // Makes a step from a list of rows. The rows are copied into the step because the parameter is
  // gone when it runs, while w is taken by reference because it is still null at this point.
  auto removeRows = [&](std::vector<int> rows) {
    return [&, rows](HWND hwnd) {
      selectRows(w->groupList(), rows);
      SendMessageA(hwnd, WM_COMMAND, ID_FILE_REMOVE, 0);  // answered Yes
    };
  };
  // Starts from the 20 newsgroups the loop left. Removing rows 0 to 4 takes group.10 to group.14
  // and leaves 15; removing row 0 again takes group.15 and leaves 14, from group.16 to group.29.
  const Scene main = {removeRows({0, 1, 2, 3, 4}),
                      [&](HWND hwnd) {
                        EXPECT_EQ(w->groupList().rowCount(), 15);
                        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(hwnd, IDC_MAIN_ADD)));
                      },
                      removeRows({0}),
                      [&](HWND hwnd) {
                        EXPECT_EQ(w->groupList().rowCount(), 14);
                        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(hwnd, IDC_MAIN_ADD)));
                        EXPECT_TRUE(appkit::itemEnabled(GetMenu(hwnd), ID_FILE_ADD));
                      },
                      click(IDC_MAIN_CLOSE)};
  // Two Yes scenes, one for each removal.
  run({main, kYes, kYes}, &w);
  const Strings names = groupNames(configOf("Ann"));
  ASSERT_EQ(names.size(), 14u);
  EXPECT_EQ(names.front(), "group.16");
  EXPECT_EQ(names.back(), "group.29");
}

TEST_F(MainWindowTest, HeaderClicksSortByTheFiveComparisons) {
  writeConfig(configOf("Ann"), "news.ann",
              {group("b.group", 10, 300, "1/1/2000"), group("a.group", 9, 100, "Never", true),
               group("c.group", 100, 200, "12/31/1999")});
  Window* w = nullptr;
  std::vector<std::pair<int, Strings>> seenOrders;
  const Scene main = {[&](HWND hwnd) {
                        // A repeated column turns the direction round and a new column starts
                        // ascending. The list counts as sorted ascending by name at start, so the
                        // first click on column 0 gives descending.
                        for (int c : {0, 0, 4, 2, 3, 3, 1}) {
                          notifyList(hwnd, LVN_COLUMNCLICK, c);
                          // Names are unique, so the first column alone is enough to record the
                          // order after each click.
                          seenOrders.push_back({c, column(w->groupList(), 0)});
                        }
                        EXPECT_EQ(w->sortColumn(), 1);
                        // The click before this one left column 3 descending, so this shows that
                        // the direction is reset for a new column and not carried over.
                        EXPECT_FALSE(w->sortDescending());
                      },
                      click(IDC_MAIN_CLOSE)};
  run({main}, &w);
  const std::vector<std::pair<int, Strings>> expected = {
      {0, {"c.group", "b.group", "a.group"}},  // first click on "Newsgroups": descending
      {0, {"a.group", "b.group", "c.group"}},
      {4, {"a.group", "c.group", "b.group"}},  // another column: ascending
      {2, {"a.group", "c.group", "b.group"}},  // Never, 12/31/1999, 1/1/2000
      {3, {"a.group", "b.group", "c.group"}},  // 9, 10, 100
      {3, {"c.group", "b.group", "a.group"}},
      {1, {"c.group", "b.group", "a.group"}},  // " " before "!"; equal keys keep no order
  };
  ASSERT_EQ(seenOrders.size(), expected.size());
  // The last order is left out because b.group and c.group both have a blank there and may come in
  // either order. Only a.group, the one with "!", has a fixed place, the last, and it is checked
  // on its own. Dates and numbers must not compare as text: that would put 1/1/2000 before
  // 12/31/1999 and 100 before 9.
  for (size_t i = 0; i < expected.size() - 1; ++i) EXPECT_EQ(seenOrders[i], expected[i]) << i;
  EXPECT_EQ(seenOrders.back().second.back(), "a.group");
}

TEST_F(MainWindowTest, TheContextMenuHasThreeShapesAndEnableDisableChangeOnlyTheText) {
  writeConfig(configOf("Ann"), "news.ann",
              {group("on.one"), group("on.two"), group("off.one", 50, 4000, "Never", true)});
  Window* w = nullptr;
  struct Shape {
    std::vector<int> ids;
    Strings texts;
    bool propertiesEnabled;
  };
  // Builds the menu for the current selection without showing it, so its entries can be read
  // without a menu loop running. With nothing selected there is no menu and the lists stay empty.
  auto shape = [&]() {
    Shape s;
    appkit::Menu popup = w->contextMenu();
    if (!popup) return s;
    for (int i = 0; i < GetMenuItemCount(popup.handle()); ++i) {
      char text[64] = {};
      // Read by position, since the number of entries and their places change with the selection.
      GetMenuStringA(popup.handle(), UINT(i), text, sizeof text, MF_BYPOSITION);
      s.ids.push_back(int(GetMenuItemID(popup.handle(), i)));
      s.texts.push_back(text);
    }
    s.propertiesEnabled = appkit::itemEnabled(popup.handle(), ID_GROUP_PROPERTIES);
    // Remove is enabled whenever there is a menu at all, so it is checked here for every shape.
    EXPECT_TRUE(appkit::itemEnabled(popup.handle(), ID_GROUP_REMOVE));
    return s;
  };
  const Scene main = {
      [&](HWND hwnd) {
        appkit::ListView list = w->groupList();
        selectRows(list, {});
        EXPECT_TRUE(shape().ids.empty());
        selectRows(list, {0, 1});
        Shape s = shape();
        EXPECT_EQ(s.texts, (Strings{"&Disable", "&Remove", "&Properties..."}));
        EXPECT_EQ(s.ids, (std::vector<int>{ID_GROUP_DISABLE, ID_GROUP_REMOVE, ID_GROUP_PROPERTIES}));
        // With two rows Properties stays in the menu but is disabled; only Enable and Disable come
        // and go.
        EXPECT_FALSE(s.propertiesEnabled);
        // One enabled and one disabled row: each command would change something, so both are
        // offered.
        selectRows(list, {1, 2});
        s = shape();
        EXPECT_EQ(s.texts, (Strings{"&Enable", "&Disable", "&Remove", "&Properties..."}));
        selectRows(list, {2});
        s = shape();
        EXPECT_EQ(s.texts, (Strings{"&Enable", "&Remove", "&Properties..."}));
        EXPECT_TRUE(s.propertiesEnabled);
        // Enable and Disable: the selected rows' texts, nothing re-sorted.
        selectRows(list, {1, 2});
        // Row 2 is disabled already and stays so, while row 1 changes. Row 0 is not selected and
        // keeps its blank through both commands.
        SendMessageA(hwnd, WM_COMMAND, ID_GROUP_DISABLE, 0);
        EXPECT_EQ(column(list, 1), (Strings{" ", "!", "!"}));
        SendMessageA(hwnd, WM_COMMAND, ID_GROUP_ENABLE, 0);
        EXPECT_EQ(column(list, 1), (Strings{" ", " ", " "}));
        EXPECT_EQ(column(list, 0), (Strings{"on.one", "on.two", "off.one"}));
      },
      click(IDC_MAIN_CLOSE)};
  run({main}, &w);
}

// Enter in the list opens the properties of a single selected row and otherwise goes on to
// the default button; a double click needs the Properties button enabled.
TEST_F(MainWindowTest, EnterAndDoubleClickInTheList) {
  writeConfig(configOf("Ann"), "news.ann", {group("one"), group("two"), group("three")});
  Window* w = nullptr;
  const Scene main = {[&](HWND hwnd) {
                        selectRows(w->groupList(), {2});
                        SetFocus(GetDlgItem(hwnd, IDC_MAIN_GROUPS));
                        WindowScript::key(hwnd, VK_RETURN);
                      },
                      [&](HWND hwnd) {
                        // With two rows selected Enter is not used by the list and reaches the
                        // default button, which is Settings; this is the one settings call counted
                        // at the end.
                        selectRows(w->groupList(), {0, 1});
                        SetFocus(GetDlgItem(hwnd, IDC_MAIN_GROUPS));
                        WindowScript::key(hwnd, VK_RETURN);
                      },
                      [&](HWND hwnd) {
                        notifyList(hwnd, NM_DBLCLK);  // two selected: nothing
                        selectRows(w->groupList(), {1});
                        notifyList(hwnd, NM_DBLCLK);
                        WindowScript::click(hwnd, IDC_MAIN_ADD);
                      },
                      click(IDC_MAIN_CLOSE)};
  run({main}, &w);
  // 2 comes from Enter, 1 from the second double click and -1 from Add. The double click with two
  // rows selected leaves no entry.
  EXPECT_EQ(lastProperties_, (std::vector<int>{2, 1, -1}));
  EXPECT_EQ(lastSettings_, 1);
}

TEST_F(MainWindowTest, ResizingMovesTheRightButtonsByHalfAndCarriesTheOddPixel) {
  Window* w = nullptr;
  const Scene main = {[&](HWND hwnd) {
                        // The positions before any resize; all later differences are measured from
                        // these and not from the step before.
                        const RECT add0 = controlRect(hwnd, IDC_MAIN_ADD);
                        const RECT close0 = controlRect(hwnd, IDC_MAIN_CLOSE);
                        const RECT list0 = controlRect(hwnd, IDC_MAIN_GROUPS);
                        RECT outer{};
                        GetWindowRect(hwnd, &outer);
                        const int width = outer.right - outer.left, height = outer.bottom - outer.top;
                        // The height grows by 3: the Add button moves down by half, 1, and the odd
                        // pixel left over is kept in the carry. The width has no halving, so the
                        // button moves right by the full 10.
                        SetWindowPos(hwnd, nullptr, 0, 0, width + 10, height + 3, SWP_NOMOVE | SWP_NOZORDER);
                        RECT add = controlRect(hwnd, IDC_MAIN_ADD);
                        EXPECT_EQ(add.top - add0.top, 1);
                        EXPECT_EQ(add.left - add0.left, 10);
                        EXPECT_EQ(w->oddPixelCarry(), 1);
                        EXPECT_EQ(controlRect(hwnd, IDC_MAIN_CLOSE).top - close0.top, 3);
                        const RECT list = controlRect(hwnd, IDC_MAIN_GROUPS);
                        // The list takes up the whole growth: its bottom and right edges follow
                        // the window and its top stays.
                        EXPECT_EQ(list.bottom - list0.bottom, 3);
                        EXPECT_EQ(list.right - list0.right, 10);
                        EXPECT_EQ(list.top, list0.top);
                        // One pixel more than before. With the carried one it makes 2, so Add
                        // moves down by 1 to 2 in all and the carry is 0 again. Without the carry
                        // the button would stay at 1 and drift from its place during a slow drag
                        // of single pixels.
                        SetWindowPos(hwnd, nullptr, 0, 0, width + 10, height + 4, SWP_NOMOVE | SWP_NOZORDER);
                        add = controlRect(hwnd, IDC_MAIN_ADD);
                        EXPECT_EQ(add.top - add0.top, 2);
                        EXPECT_EQ(add.bottom - add.top, add0.bottom - add0.top);  // no size change
                        EXPECT_EQ(w->oddPixelCarry(), 0);
                        EXPECT_EQ(controlRect(hwnd, IDC_MAIN_CLOSE).top - close0.top, 4);
                      },
                      click(IDC_MAIN_CLOSE)};
  run({main}, &w);
}

// Closed while minimised: show state 2 is stored, and the next start shows it restored.
TEST_F(MainWindowTest, AWindowClosedMinimisedStartsRestored) {
  run({{[](HWND hwnd) { ShowWindow(hwnd, SW_MINIMIZE); }, click(IDC_MAIN_CLOSE)}});
  ASSERT_TRUE(savedState());
  EXPECT_EQ(savedState()->showCommand, 2u);
  // Starts as true, so the check after the run also fails if the step was never played.
  bool iconic = true;
  run({{[&](HWND hwnd) { iconic = IsIconic(hwnd) != FALSE; }, click(IDC_MAIN_CLOSE)}});
  EXPECT_FALSE(iconic);
  EXPECT_NE(savedState()->showCommand, 2u);
}

TEST_F(MainWindowTest, AWriteProtectedConfigurationIsReportedOnCloseAndNoStateWritten) {
  writeConfig(configOf("Ann"), "news.ann", {group("ann.one")});
  // The file can still be read, so the window loads as usual and only the write at the close
  // fails.
  SetFileAttributesA(configOf("Ann").c_str(), FILE_ATTRIBUTE_READONLY);
  const auto seen = run({{click(IDC_MAIN_CLOSE)}, kOk});
  // Lifted before the first ASSERT, which could leave the test early with the file still
  // read-only; Windows does not delete read-only files.
  SetFileAttributesA(configOf("Ann").c_str(), FILE_ATTRIBUTE_NORMAL);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].caption, "Error");
  EXPECT_EQ(seen[1].text(), "Error writing to file " + configOf("Ann") + ".");
  EXPECT_EQ(seen[1].icon, zntest::warningIcon());
  EXPECT_EQ(zntest::readFileBytes(statePath()), "");  // created empty at start, not written
  // The failed write must leave the earlier contents in place.
  EXPECT_EQ(groupNames(configOf("Ann")), Strings{"ann.one"});
}

TEST_F(MainWindowTest, AboutFromTheHelpMenuAndTheSystemMenu) {
  // Each SendMessage returns only when its About box has been closed, so the two boxes open one
  // after the other and each takes one OK scene.
  const Scene main = {[](HWND hwnd) { SendMessageA(hwnd, WM_COMMAND, ID_HELP_ABOUT, 0); },
                      [](HWND hwnd) { SendMessageA(hwnd, WM_SYSCOMMAND, IDM_ABOUTBOX, 0); },
                      click(IDC_MAIN_CLOSE)};
  const auto seen = run({main, kOk, kOk});
  ASSERT_EQ(seen.size(), 3u);
  // Both commands must lead to the same box, so one set of checks serves for both.
  for (int i : {1, 2}) {
    EXPECT_EQ(seen[i].caption, "About Zennet");
    ASSERT_FALSE(seen[i].texts.empty());
    EXPECT_EQ(seen[i].texts[0], "Zennet 1.51");
    EXPECT_EQ(seen[i].buttons, Strings{"OK"});
  }
}

}  // namespace

namespace {

// Add, Properties and Settings open their dialogs over the window; Cancel changes nothing.
TEST_F(MainWindowTest, AddPropertiesAndSettingsOpenTheirDialogs) {
  writeConfig(configOf("Ann"), "news.ann", {group("ann.one")});
  const Scene main = {[](HWND hwnd) { WindowScript::click(hwnd, IDC_MAIN_ADD); },
                      [](HWND hwnd) {
                        ListView_SetItemState(GetDlgItem(hwnd, IDC_MAIN_GROUPS), 0, LVIS_SELECTED,
                                              LVIS_SELECTED);
                        WindowScript::click(hwnd, IDC_MAIN_PROPERTIES);
                      },
                      [](HWND hwnd) { WindowScript::click(hwnd, IDC_MAIN_SETTINGS); },
                      click(IDC_MAIN_CLOSE)};
  // One scene serves all three dialogs, since each has a button with the id IDCANCEL.
  const Scene cancel = {click(IDCANCEL)};
  std::vector<SeenDialog> seen;
  {
    // The plain class and not Window, whose overrides would only note the calls. That is also why
    // run() is not used here.
    zn::MainWindow window(place_, aide_, statePath());
    DialogSequence sequence({main, cancel, cancel, cancel});
    window.run();
    EXPECT_TRUE(sequence.playedThrough());
    // Copied out because the sequence and the window both end with this block.
    seen = sequence.seen();
  }
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[1].caption, "Add Newsgroup");
  EXPECT_EQ(seen[2].caption, "Properties");
  EXPECT_EQ(seen[3].caption, "Settings");
  // The close writes the file again, so this also shows that nothing from the three cancelled
  // dialogs got into the memory it is written from.
  EXPECT_EQ(groupNames(configOf("Ann")), Strings{"ann.one"});
  EXPECT_EQ(readConfig(configOf("Ann")).server, "news.ann");
}

}  // namespace

namespace {

std::string shotFolder() {
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string shot(self);
  shot.erase(shot.find_last_of('\\') + 1);
  shot += "screenshots";
  // The result is not looked at, since the call also fails when the folder is there from an
  // earlier run.
  CreateDirectoryA(shot.c_str(), nullptr);
  return shot + "\\";
}

// Notes where the context menu opened and keeps a picture of the screen with it, then
// closes it.
class MenuWatchingWindow : public Window {
 public:
  using Window::Window;
  // In screen coordinates; all zero as long as no popup has been found.
  RECT menuRect{};
  bool menuSeen = false;

 protected:
  // An open menu runs a message loop of its own and holds up the code that opened it. While idle,
  // that loop sends WM_ENTERIDLE with MSGF_MENU to the owner window, which gives this code its
  // turn with the menu on screen.
  bool onMessage(UINT msg, WPARAM wp, LPARAM lp, INT_PTR& result) override {
    if (msg == WM_ENTERIDLE && wp == MSGF_MENU && !menuSeen) {
      // Set first, since the message can come again while the menu is open; the picture is taken
      // and the menu closed only once.
      menuSeen = true;
      // "#32768" is the window class Windows itself uses for popup menus.
      HWND popup = FindWindowA("#32768", nullptr);
      if (popup) GetWindowRect(popup, &menuRect);
      // The whole desktop is taken because the popup is a separate top-level window and need not
      // lie inside the main one.
      EXPECT_TRUE(zntest::saveWindowBitmap(GetDesktopWindow(), shotFolder() + "main-window-context-menu.bmp"));
      PostMessageA(hwnd(), WM_CANCELMODE, 0, 0);
      EndMenu();
      result = 0;
      return true;
    }
    return Window::onMessage(msg, wp, lp, result);
  }
};

// The right-click notification opens the popup at the recorded right-click position;
// pictures of the window with rows, sorted and with the menu open are kept for review.
TEST_F(MainWindowTest, TheContextMenuOpensWhereTheRightButtonWasPressed) {
  writeConfig(configOf("Ann"), "news.ann",
              {group("comp.lang.c", 100, 8000, "1/25/2000"), group("alt.test", 20, 4000, "Never", true),
               group("rec.arts.books", 50, 16000, "12/31/1999"), group("comp.os.linux", 9, 2000, "2/3/2000")});
  // Built here because run() makes a plain Window. It stands before the scene, whose steps capture
  // it by reference.
  MenuWatchingWindow window(place_, aide_, statePath());
  POINT pressed{};
  const Scene main = {
      [&](HWND hwnd) {
        // Near the top left corner there is room for the popup to the right and below. Windows
        // shifts a menu that would not fit, and its corner would then miss the pressed point.
        SetWindowPos(hwnd, nullptr, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        EXPECT_TRUE(zntest::saveWindowBitmap(hwnd, shotFolder() + "main-window.bmp"));
        // Ascending by the fourth column gives 9, 20, 50, 100, so the rows selected next are
        // alt.test, which is disabled, and rec.arts.books.
        notifyList(hwnd, LVN_COLUMNCLICK, 3);
        selectRows(window.groupList(), {1, 2});
        EXPECT_TRUE(zntest::saveWindowBitmap(hwnd, shotFolder() + "main-window-sorted.bmp"));
        // A right button press over the list, as the loop sees it.
        RECT row{};
        ListView_GetItemRect(GetDlgItem(hwnd, IDC_MAIN_GROUPS), 2, &row, LVIR_BOUNDS);
        // The middle of row 2 in height, 40 pixels in from its left edge, in the client
        // coordinates of the list.
        POINT at{row.left + 40, (row.top + row.bottom) / 2};
        HWND list = GetDlgItem(hwnd, IDC_MAIN_GROUPS);
        pressed = at;
        // Only the copy is turned into screen coordinates, to compare with the popup's rectangle;
        // the mouse messages below need the client position.
        ClientToScreen(list, &pressed);
        // Posted, so that the step returns first and the window's own loop takes the press and the
        // release from the queue.
        PostMessageA(list, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(at.x, at.y));
        PostMessageA(list, WM_RBUTTONUP, 0, MAKELPARAM(at.x, at.y));
      },
      [&](HWND hwnd) {
        // Sends the notification directly if the mouse messages have brought up no menu by now;
        // the popup still has to open at the recorded press.
        if (!window.menuSeen) notifyList(hwnd, NM_RCLICK);
      },
      click(IDC_MAIN_CLOSE)};
  // One scene is enough: the popup is a menu and not a dialog, and the window closes it itself in
  // onMessage().
  DialogSequence sequence({main});
  window.run();
  EXPECT_TRUE(sequence.playedThrough());
  EXPECT_TRUE(window.menuSeen);
  // The left and top edges of the popup must lie exactly on the pressed point.
  EXPECT_EQ(window.menuRect.left, pressed.x);
  EXPECT_EQ(window.menuRect.top, pressed.y);
}

}  // namespace
