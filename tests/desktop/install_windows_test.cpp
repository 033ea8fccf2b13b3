// The installation as the user meets it: the main window starting with the offer, the
// users dialog (template 136), the confirmation (template 137) and the boxes, as real
// windows on their real templates, played from inside this process, against the
// stand-in Install Aide (instaide.dll) holding a desktop of the test's own.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "desktop/install_dialogs_win.h"
#include "desktop/install_offer.h"
#include "desktop/installaide/install_aide_win.h"
#include "desktop/main_window_win.h"
#include "desktop/program_win.h"
#include "desktop/startup_win.h"
#include "lib/appkit/dialog.h"
#include "resources/desktop/install_ids.h"
#include "resources/desktop/main_ids.h"
#include "resources/desktop/zenset_ids.h"
#include "tests/desktop/install_texts.h"
#include "tests/desktop/test_desktop.h"
#include "tests/support/temp_dir.h"
#include "tests/support/win/dialog_sequence.h"
#include "tests/support/win/window_script.h"

namespace {

namespace fs = std::filesystem;
using zntest::DialogSequence;
using zntest::SeenDialog;
using zntest::TempDir;
using zntest::WindowScript;
using Scene = DialogSequence::Scene;

constexpr char kTitle[] = "Zennet 1.51";
constexpr char kInstalledCaption[] = "Users Succesfully Installed";
constexpr char kUsersCaption[] = "Installing Zennet PRC";
using zntest::kNoneHighlighted;
using zntest::kNoUsers;
using zntest::kOneUserFailed;
using zntest::kUserFailed;

std::string exeFolder() {
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string folder(self);
  return folder.erase(folder.find_last_of('\\') + 1);
}

// Scenes for the dialogs that open.
WindowScript::Step click(int id) {
  return [id](HWND dlg) { WindowScript::click(dlg, id); };
}
const Scene kPressOk = {click(IDOK)};
const Scene kCloseMain = {click(IDC_MAIN_CLOSE)};

// Handles this thread's messages for a while: what the window system sends a window after
// a dialog closed (activation, focus) arrives meanwhile.
void settle() {
  const DWORD end = GetTickCount() + 300;
  MSG m;
  while (GetTickCount() < end) {
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
    Sleep(10);
  }
}

// A left click on a row of a list box: with several selectable, it toggles that row.
void clickRow(HWND list, int row) {
  RECT r = {};
  SendMessageA(list, LB_GETITEMRECT, WPARAM(row), reinterpret_cast<LPARAM>(&r));
  zntest::postClick(list, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
}

std::vector<std::string> listTexts(HWND list) {
  std::vector<std::string> texts;
  const LRESULT n = SendMessageA(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    char text[128] = {};
    SendMessageA(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
    texts.push_back(text);
  }
  return texts;
}

// A box as every box of the installation must be: the text, a warning icon, one OK button.
void expectBox(const SeenDialog& d, const std::string& caption, const std::string& text) {
  EXPECT_EQ(d.caption, caption);
  EXPECT_EQ(d.text(), text);
  EXPECT_EQ(d.icon, zntest::warningIcon());
  EXPECT_EQ(d.buttonIds, std::vector<int>{IDOK});
}

class InstallWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display for windows";
    appkit::initCommonControls();
    ASSERT_TRUE(zntest::makeTestDesktop(dir_, root_, place_));
    // The placeholder handheld application from beside the programs.
    ASSERT_TRUE(CopyFileA((exeFolder() + "Zennet.prc").c_str(), prc().c_str(), FALSE));
    place_.title = zn::loadText(IDS_PROGRAM_TITLE);
  }
  void TearDown() override { SetEnvironmentVariableA("ZN_DESKTOP_ROOT", nullptr); }

  void users(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& n : names) text += n + "\r\n";
    zntest::writeFileBytes(root_ + "\\handheld-users.txt", text);
    // Each user has a data folder, as on a desktop where the user has synced.
    for (const std::string& n : names) fs::create_directories(root_ + "\\" + n);
  }
  // The user's queue cannot be made: a file stands where its folder must be.
  void blockQueue(const std::string& user) {
    fs::create_directories(root_ + "\\" + user);
    zntest::writeFileBytes(root_ + "\\" + user + "\\Install", "");
  }
  bool queued(const std::string& user) const {
    return zntest::readFileBytes(root_ + "\\" + user + "\\Install\\Zennet.prc") ==
           zntest::readFileBytes(prc());
  }
  std::string prc() const { return place_.programFolder + "Zennet.prc"; }
  std::string record() const { return place_.programFolder + "users.dat"; }
  bool recordExists() const { return fs::exists(record()); }
  std::string recordText() const { return zntest::readFileBytes(record()); }

  // The main window as the program runs it, the dialogs that open played by the scenes;
  // the last scene is the main window's own.
  std::vector<SeenDialog> runMainWindow(std::vector<Scene> scenes) {
    DialogSequence sequence(std::move(scenes));
    zn::MainWindow window(place_, aide_, dir_.file("Zenset.dat"));
    window.run();
    std::string shown;
    for (const SeenDialog& d : sequence.seen()) shown += "\"" + d.caption + "\": " + d.text() + "\n";
    EXPECT_TRUE(sequence.playedThrough()) << shown;
    return sequence.seen();
  }

  TempDir dir_;
  std::string root_;
  zn::InstallPlace place_;
  zn::InstallAideLibrary aide_;
};

TEST_F(InstallWindowsTest, TheStringTable) {
  EXPECT_EQ(zn::loadText(IDS_ABOUT_ZENNET), "&About Zennet...");
  EXPECT_EQ(zn::loadText(IDS_PROGRAM_TITLE), kTitle);
  EXPECT_EQ(zn::loadText(IDS_SOCKETS_FAILED), "Windows sockets initialization failed.");
}

// Start-up's one box: the application's own, captioned with the program's name.
TEST_F(InstallWindowsTest, TheApplicationsBoxIsCaptionedWithTheProgramsName) {
  DialogSequence sequence({kPressOk});
  zn::Win32Startup platform(aide_);
  platform.showMessage(zn::loadText(IDS_SOCKETS_FAILED));
  EXPECT_TRUE(sequence.playedThrough());
  ASSERT_EQ(sequence.seen().size(), 1u);
  // This program's file name without its extension, as "Zenset" for Zenset.exe.
  expectBox(sequence.seen()[0], "install_windows_test", "Windows sockets initialization failed.");
}

TEST_F(InstallWindowsTest, NoUserIsWarnedAboutAtStart) {
  users({});
  const auto seen = runMainWindow({kPressOk, kCloseMain});
  ASSERT_EQ(seen.size(), 2u);
  expectBox(seen[0], "Zennet 1.51 Warning", kNoUsers);
  EXPECT_EQ(seen[1].caption, kTitle);
  EXPECT_FALSE(recordExists());
}

TEST_F(InstallWindowsTest, TheOnlyUserIsQueuedAndRecordedAtStart) {
  for (bool emptyRecord : {false, true}) {
    SCOPED_TRACE(emptyRecord ? "users.dat empty" : "users.dat missing");
    fs::remove(record());
    if (emptyRecord) zntest::writeFileBytes(record(), "");
    users({"Jane Smith"});
    const auto seen = runMainWindow({kPressOk, kCloseMain});
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].caption, kInstalledCaption);
    EXPECT_EQ(seen[0].texts,
              std::vector<std::string>{"Zennet will be installed to your handheld on the next HotSync."});
    EXPECT_EQ(seen[1].caption, kTitle);
    EXPECT_EQ(recordText(), "Jane Smith\r\n");
    EXPECT_TRUE(queued("Jane Smith"));
  }
}

TEST_F(InstallWindowsTest, TheOnlyUserFailingIsReportedAndOfferedAgain) {
  users({"Jane Smith"});
  blockQueue("Jane Smith");
  for (bool emptyRecord : {false, true}) {
    SCOPED_TRACE(emptyRecord ? "users.dat empty" : "users.dat missing");
    if (emptyRecord) zntest::writeFileBytes(record(), "");
    const auto seen = runMainWindow({kPressOk, kCloseMain});
    ASSERT_EQ(seen.size(), 2u);
    expectBox(seen[0], "Zennet 1.51 Error", kOneUserFailed);
    EXPECT_EQ(seen[1].caption, kTitle);
    EXPECT_EQ(recordExists(), emptyRecord);
    if (emptyRecord) {
      EXPECT_EQ(recordText(), "");
    }
  }
}

TEST_F(InstallWindowsTest, ARecordedUserMeansNoOffer) {
  users({"Ann", "Bob", "Cid"});
  zntest::writeFileBytes(record(), "Bob\r\n");
  const auto seen = runMainWindow({kCloseMain});
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].caption, kTitle);
  EXPECT_EQ(recordText(), "Bob\r\n");
  EXPECT_FALSE(queued("Ann"));
}

TEST_F(InstallWindowsTest, TwoOfThreeHighlightedAndTheSecondFails) {
  users({"Cid", "Ann", "Bob"});
  blockQueue("Bob");
  std::vector<std::string> listed;
  HWND focusAtStart = nullptr, okButton = nullptr;
  const Scene chooser = {
      [&](HWND dlg) {
        HWND list = GetDlgItem(dlg, IDC_INSTALL_USER_LIST);
        listed = listTexts(list);
        focusAtStart = GetFocus();
        okButton = GetDlgItem(dlg, IDOK);
        clickRow(list, 0);
        clickRow(list, 1);
      },
      click(IDOK)};
  const auto seen = runMainWindow({chooser, kPressOk, kCloseMain});
  EXPECT_EQ(listed, (std::vector<std::string>{"Ann", "Bob", "Cid"}));
  EXPECT_EQ(focusAtStart, okButton);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].caption, kUsersCaption);
  expectBox(seen[1], "Error", kUserFailed);  // and no confirmation after it
  EXPECT_EQ(seen[2].caption, kTitle);
  EXPECT_EQ(recordText(), "Ann\r\n");
  EXPECT_TRUE(queued("Ann"));
  EXPECT_FALSE(queued("Cid"));
}

TEST_F(InstallWindowsTest, NothingHighlightedIsWarnedAbout) {
  users({"Ann", "Bob", "Cid"});
  const auto seen = runMainWindow({{click(IDOK)}, kPressOk, kCloseMain});
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].caption, kUsersCaption);
  expectBox(seen[1], "Warning", kNoneHighlighted);
  EXPECT_EQ(seen[2].caption, kTitle);
  EXPECT_FALSE(recordExists());
  for (const char* u : {"Ann", "Bob", "Cid"}) EXPECT_FALSE(queued(u)) << u;
}

TEST_F(InstallWindowsTest, EscEndsTheUsersDialogWithoutQueueing) {
  users({"Ann", "Bob", "Cid"});
  const Scene escape = {[](HWND dlg) { clickRow(GetDlgItem(dlg, IDC_INSTALL_USER_LIST), 0); },
                        [](HWND dlg) { WindowScript::key(dlg, VK_ESCAPE); }};
  const auto seen = runMainWindow({escape, kCloseMain});
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].caption, kUsersCaption);
  EXPECT_EQ(seen[1].caption, kTitle);
  EXPECT_FALSE(recordExists());
  EXPECT_FALSE(queued("Ann"));
}

TEST_F(InstallWindowsTest, TwentyOneHighlightedQueueTheFirstTwenty) {
  std::vector<std::string> names;
  char name[16];
  for (int i = 21; i >= 1; --i) {
    std::snprintf(name, sizeof name, "User %02d", i);
    names.push_back(name);
  }
  users(names);  // listed sorted whatever the desktop's order
  LRESULT highlighted = 0;
  LONG listStyle = 0;
  const Scene all = {[&](HWND dlg) {
                       HWND list = GetDlgItem(dlg, IDC_INSTALL_USER_LIST);
                       SendMessageA(list, LB_SETSEL, TRUE, -1);
                       highlighted = SendMessageA(list, LB_GETSELCOUNT, 0, 0);
                       listStyle = GetWindowLongA(list, GWL_STYLE);
                     },
                     click(IDOK)};
  const auto seen = runMainWindow({all, kPressOk, kCloseMain});
  EXPECT_EQ(highlighted, 21);
  EXPECT_NE(listStyle & WS_VSCROLL, 0);  // more users than rows: a scroll bar
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1].caption, kInstalledCaption);
  std::string expected;
  for (int i = 1; i <= 20; ++i) {
    std::snprintf(name, sizeof name, "User %02d", i);
    expected += std::string(name) + "\r\n";
    EXPECT_TRUE(queued(name)) << name;
  }
  EXPECT_EQ(recordText(), expected);
  EXPECT_FALSE(queued("User 21"));
}

// File > "Add User": the users dialog over the main window; after OK the focus is on
// "Close", after Esc it stays where it was.
TEST_F(InstallWindowsTest, AddUserMovesTheFocusToCloseAfterOk) {
  users({"Ann", "Bob", "Cid"});
  zntest::writeFileBytes(record(), "Ann\r\n");
  const struct {
    const char* name;
    std::vector<Scene> dialogs;  // the users dialog and what it opens
    int focusAfter;
  } cases[] = {
      {"OK with nothing highlighted", {{click(IDOK)}, kPressOk}, IDC_MAIN_CLOSE},
      {"OK with one highlighted",
       {{[](HWND dlg) { clickRow(GetDlgItem(dlg, IDC_INSTALL_USER_LIST), 2); }, click(IDOK)},
        kPressOk},
       IDC_MAIN_CLOSE},
      {"Esc", {{[](HWND dlg) { WindowScript::key(dlg, VK_ESCAPE); }}}, IDC_MAIN_SETTINGS},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int focusBefore = 0, focusAfter = 0, focusSettled = 0;
    const Scene main = {[&](HWND w) {
                          focusBefore = GetDlgCtrlID(GetFocus());
                          // As the menu sends it; the dialog runs inside.
                          SendMessageA(w, WM_COMMAND, MAKEWPARAM(ID_FILE_ADD_USER, 0), 0);
                          focusAfter = GetDlgCtrlID(GetFocus());
                        },
                        [&](HWND) {
                          settle();
                          focusSettled = GetDlgCtrlID(GetFocus());
                        },
                        click(IDC_MAIN_CLOSE)};
    std::vector<Scene> scenes = {main};
    scenes.insert(scenes.end(), c.dialogs.begin(), c.dialogs.end());
    const auto seen = runMainWindow(scenes);
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[0].caption, kTitle);
    EXPECT_EQ(seen[1].caption, kUsersCaption);
    EXPECT_EQ(focusBefore, IDC_MAIN_SETTINGS);
    EXPECT_EQ(focusAfter, c.focusAfter);
    EXPECT_EQ(focusSettled, c.focusAfter);
  }
  EXPECT_EQ(recordText(), "Ann\r\nCid\r\n");
}

// However the main window's activation comes back after the users dialog, the focus ends
// on "Close": each order played several times in a row, the focus put elsewhere first. Once
// that activation has passed, the rule is spent: a focus lost afterwards is given back by
// the dialog manager as without Add User (no saved control: the first tab stop).
TEST_F(InstallWindowsTest, AddUserLeavesTheFocusOnCloseEveryTime) {
  users({"Ann", "Bob"});
  zntest::writeFileBytes(record(), "Ann\r\n");  // installed already: no offer at start
  // Another window of this program, to take the activation away and give it back.
  HWND other = CreateWindowExA(0, "STATIC", "Other", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 200, 100,
                               nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(other, nullptr);
  auto reactivate = [other](HWND w) {
    SetActiveWindow(other);
    SetActiveWindow(w);
  };
  const struct {
    const char* name;
    std::function<void(HWND)> afterDialog;  // what happens once the dialog has returned
    int focusSettled;
  } orders[] = {
      {"activated before the dialog returns", [](HWND) {}, IDC_MAIN_CLOSE},
      {"activated again later", reactivate, IDC_MAIN_CLOSE},
      {"focus lost, then activated",
       [&](HWND w) {
         SetFocus(nullptr);
         reactivate(w);
       },
       IDC_MAIN_SETTINGS},
  };
  constexpr int kRounds = 2;
  const int startOn[] = {IDC_MAIN_SETTINGS, IDC_MAIN_ADD};
  for (const auto& order : orders) {
    SCOPED_TRACE(order.name);
    std::vector<int> focusSettled;
    Scene main;
    std::vector<Scene> scenes = {{}};
    for (int i = 0; i < kRounds; ++i) {
      const int from = startOn[i];
      main.push_back([&, from](HWND w) {
        SendMessageA(w, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(w, from)), TRUE);
        SendMessageA(w, WM_COMMAND, MAKEWPARAM(ID_FILE_ADD_USER, 0), 0);
        order.afterDialog(w);
      });
      main.push_back([&](HWND) {
        settle();
        focusSettled.push_back(GetDlgCtrlID(GetFocus()));
      });
      scenes.push_back({click(IDOK)});  // nothing highlighted
      scenes.push_back(kPressOk);       // the warning
    }
    main.push_back(click(IDC_MAIN_CLOSE));
    scenes[0] = main;
    runMainWindow(scenes);
    EXPECT_EQ(focusSettled, std::vector<int>(kRounds, order.focusSettled));
  }
  DestroyWindow(other);
}

// The focus each activation of the main window (caption kTitle) of the hooked thread left
// when it had been handled, the dialog manager's and the window's own handling done.
std::mutex activationsLock;
std::vector<int> activations;

LRESULT CALLBACK afterActivation(int code, WPARAM wp, LPARAM lp) {
  const auto* m = reinterpret_cast<const CWPRETSTRUCT*>(lp);
  if (code == HC_ACTION && m->message == WM_ACTIVATE && LOWORD(m->wParam) != WA_INACTIVE &&
      zntest::windowText(m->hwnd) == kTitle) {
    std::lock_guard<std::mutex> hold(activationsLock);
    activations.push_back(GetDlgCtrlID(GetFocus()));
  }
  return CallNextHookEx(nullptr, code, wp, lp);
}

// Drives the windows of another thread of this process as a user does, from its own thread.
class ThreadDriver {
 public:
  explicit ThreadDriver(DWORD thread) : thread_(thread) {}

  // The shown window of the driven thread with that caption, once it is there; nullptr after
  // a minute (a safety net for a window that never comes).
  HWND waitFor(const char* caption) {
    HWND found = nullptr;
    until([&] { return (found = shown(caption)) != nullptr; });
    return found;
  }
  HWND shown(const char* caption) const {
    Search s{thread_, caption, nullptr};
    EnumThreadWindows(thread_, &ThreadDriver::match, reinterpret_cast<LPARAM>(&s));
    return s.found;
  }
  GUITHREADINFO state() const {
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(thread_, &info);
    return info;
  }
  int focusIn(HWND window) const {
    const HWND focus = state().hwndFocus;
    return focus != nullptr && IsChild(window, focus) ? GetDlgCtrlID(focus) : 0;
  }
  // Waits until test() holds; false after a minute.
  bool until(const std::function<bool()>& test) const {
    const DWORD begin = GetTickCount();
    while (!test()) {
      if (GetTickCount() - begin > 60000) return false;
      Sleep(20);
    }
    return true;
  }
  // Ends whatever dialog of the thread is still shown, then the main window.
  void abandon(HWND main) const {
    for (int i = 0; i < 5; ++i) {
      for (const char* c : {kUsersCaption, kInstalledCaption, "Warning"}) {
        if (HWND w = shown(c)) PostMessageA(w, WM_COMMAND, IDCANCEL, 0);
      }
      Sleep(200);
    }
    PostMessageA(main, WM_CLOSE, 0, 0);
  }

 private:
  struct Search {
    DWORD thread;
    const char* caption;
    HWND found;
  };
  static BOOL CALLBACK match(HWND hwnd, LPARAM lp) {
    auto* s = reinterpret_cast<Search*>(lp);
    if (IsWindowVisible(hwnd) && zntest::windowText(hwnd) == s->caption) {
      s->found = hwnd;
      return FALSE;
    }
    return TRUE;
  }
  DWORD thread_;
};

bool isDefault(HWND button) { return (SendMessageA(button, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) != 0; }

// File > "Add User" played by another thread as a user plays it: the menu command, a user
// highlighted with a click, OK clicked, then OK in the box that follows. Once the main
// window is active again the focus is on "Close", its default button, whichever box came
// and wherever the focus was before; Esc moves nothing. Each case three times in a row.
TEST_F(InstallWindowsTest, AddUserDrivenByAnotherThreadLeavesTheFocusOnClose) {
  users({"Ann", "Bob"});
  zntest::writeFileBytes(record(), "Ann\r\n");  // installed already: no offer at start
  const struct {
    const char* name;
    int startOn;      // the control with the focus before
    int highlighted;  // the row clicked in the users list (Ann, Bob), -1: none
    bool ok;          // OK, or Esc
    const char* box;  // the box after OK
    int focus;        // the focus once the window is active again
  } cases[] = {
      {"a user highlighted", IDC_MAIN_SETTINGS, 1, true, kInstalledCaption, IDC_MAIN_CLOSE},
      {"a queued user highlighted", IDC_MAIN_ADD, 0, true, kInstalledCaption, IDC_MAIN_CLOSE},
      {"nobody highlighted", IDC_MAIN_ADD, -1, true, "Warning", IDC_MAIN_CLOSE},
      {"Esc", IDC_MAIN_ADD, 0, false, nullptr, IDC_MAIN_ADD},
  };
  constexpr int kRounds = 3;
  struct Round {
    std::string failed;            // the step that did not happen
    std::vector<int> activations;  // the focus each activation left
    int focus = 0;
    bool closeDefault = false;
  };
  std::vector<Round> rounds;

  HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROCRET, afterActivation, nullptr, GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);
  ThreadDriver driver(GetCurrentThreadId());
  std::thread user([&] {
    HWND main = driver.waitFor(kTitle);
    if (main == nullptr) return;
    for (const auto& c : cases) {
      for (int i = 0; i < kRounds; ++i) {
        Round r;
        HWND start = GetDlgItem(main, c.startOn);
        PostMessageA(main, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(start), TRUE);  // as Tab
        if (!driver.until([&] { return driver.state().hwndFocus == start; })) r.failed = "focus before";
        {
          std::lock_guard<std::mutex> hold(activationsLock);
          activations.clear();
        }
        PostMessageA(main, WM_COMMAND, MAKEWPARAM(ID_FILE_ADD_USER, 0), 0);  // as the menu
        HWND dialog = r.failed.empty() ? driver.waitFor(kUsersCaption) : nullptr;
        if (dialog == nullptr) {
          r.failed += " users dialog";
        } else {
          if (c.highlighted >= 0) clickRow(GetDlgItem(dialog, IDC_INSTALL_USER_LIST), c.highlighted);
          if (c.ok) {
            PostMessageA(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
            HWND box = driver.waitFor(c.box);
            if (box == nullptr) {
              r.failed = c.box;
            } else {
              PostMessageA(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
            }
          } else {
            // Esc to the dialog's focused control, once the row's click has been handled.
            SendMessageA(dialog, WM_NULL, 0, 0);
            zntest::postKey(driver.state().hwndFocus, VK_ESCAPE);
          }
          // Settled: the dialog is gone, its call has returned (the window answers again)
          // and the main window is the active one.
          if (!driver.until([&] { return !IsWindow(dialog); })) r.failed += " dialog ended";
          SendMessageA(main, WM_NULL, 0, 0);
          if (!driver.until([&] { return driver.state().hwndActive == main; })) r.failed += " active";
        }
        if (!r.failed.empty()) {
          rounds.push_back(r);
          driver.abandon(main);
          return;
        }
        r.focus = driver.focusIn(main);
        r.closeDefault = isDefault(GetDlgItem(main, IDC_MAIN_CLOSE));
        {
          std::lock_guard<std::mutex> hold(activationsLock);
          r.activations = activations;
        }
        rounds.push_back(r);
      }
    }
    PostMessageA(GetDlgItem(main, IDC_MAIN_CLOSE), BM_CLICK, 0, 0);
  });

  {
    zn::MainWindow window(place_, aide_, dir_.file("Zenset.dat"));
    window.run();
  }
  UnhookWindowsHookEx(hook);
  user.join();

  ASSERT_EQ(rounds.size(), std::size(cases) * kRounds);
  for (size_t i = 0; i < rounds.size(); ++i) {
    const auto& c = cases[i / kRounds];
    const Round& r = rounds[i];
    SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(i % kRounds + 1));
    EXPECT_EQ(r.failed, "");
    // The window was activated again, and each activation ended with the focus in place.
    EXPECT_FALSE(r.activations.empty());
    EXPECT_EQ(r.activations, std::vector<int>(r.activations.size(), c.focus));
    EXPECT_EQ(r.focus, c.focus);
    EXPECT_EQ(r.closeDefault, c.ok);
  }
  EXPECT_EQ(recordText(), "Ann\r\nBob\r\nBob\r\nBob\r\nAnn\r\nAnn\r\nAnn\r\n");
}

// Where a control must be: template position and size in dialog units.
struct ControlSpec {
  int id;
  const char* cls;
  const char* text;
  LONG type;  // BS_*, SS_* or list box style bits
  RECT du;    // left, top, width, height
};

struct SeenControl {
  int id;
  std::string cls, text;
  LONG style;
  RECT rect, expect;
};

// The dialog's controls in template order, each with where its template puts it.
std::vector<SeenControl> controls(HWND dlg, const std::vector<ControlSpec>& specs) {
  std::vector<SeenControl> seen;
  size_t i = 0;
  for (HWND c = GetWindow(dlg, GW_CHILD); c != nullptr && i < specs.size();
       c = GetWindow(c, GW_HWNDNEXT), ++i) {
    SeenControl s;
    s.id = GetDlgCtrlID(c);
    s.cls = zntest::windowClass(c);
    s.text = zntest::windowText(c);
    s.style = GetWindowLongA(c, GWL_STYLE);
    GetWindowRect(c, &s.rect);
    MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&s.rect), 2);
    RECT du = specs[i].du;
    MapDialogRect(dlg, &du);
    s.expect = {du.left, du.top, du.left + du.right, du.top + du.bottom};
    seen.push_back(s);
  }
  return seen;
}

void expectControls(const std::vector<SeenControl>& seen, const std::vector<ControlSpec>& specs) {
  ASSERT_EQ(seen.size(), specs.size());
  for (size_t i = 0; i < specs.size(); ++i) {
    SCOPED_TRACE(specs[i].text);
    const SeenControl& s = seen[i];
    EXPECT_EQ(s.id, specs[i].id);
    EXPECT_STRCASEEQ(s.cls.c_str(), specs[i].cls);
    const bool picture = s.cls == "Static" && (s.style & SS_TYPEMASK) == SS_BITMAP;
    if (!picture) {
      EXPECT_EQ(s.text, specs[i].text);
    }
    if (s.cls == "Static") {
      EXPECT_EQ(s.style & SS_TYPEMASK, specs[i].type);
    } else if (s.cls == "Button") {
      EXPECT_EQ(s.style & BS_TYPEMASK, specs[i].type);
    } else {
      EXPECT_EQ(s.style & specs[i].type, specs[i].type);
    }
    EXPECT_NE(s.style & WS_VISIBLE, 0);
    EXPECT_EQ(s.rect.left, s.expect.left);
    EXPECT_EQ(s.rect.top, s.expect.top);
    if (!picture) {  // a picture takes the size of its bitmap
      EXPECT_EQ(s.rect.right, s.expect.right);
      EXPECT_EQ(s.rect.bottom, s.expect.bottom);
    }
  }
}

std::string shotFolder() {
  const std::string shot = exeFolder() + "screenshots";
  CreateDirectoryA(shot.c_str(), nullptr);
  return shot + "\\";
}

TEST_F(InstallWindowsTest, UsersDialogTemplate) {
  users({"Jane Smith", "Bob Jones", "Ann Lee"});
  const std::vector<ControlSpec> specs = {
      {-1, "Static", "", SS_BITMAP, {7, 7, 32, 15}},
      {-1, "Static",
       "Highlight the users for which you would like Zennet to be installed on the next HotSync.",
       SS_LEFT, {45, 7, 159, 21}},
      {IDOK, "Button", "OK", BS_DEFPUSHBUTTON, {148, 69, 50, 14}},
      {IDC_INSTALL_USER_LIST, "ListBox", "", LBS_SORT | LBS_MULTIPLESEL, {19, 32, 112, 66}},
  };
  std::vector<SeenControl> seen;
  RECT client = {}, clientDu = {0, 0, 211, 105};
  std::string face;
  HICON bigIcon = nullptr, smallIcon = nullptr;
  SIZE picture = {};
  std::vector<int> tabOrder;
  std::vector<std::string> listed;
  std::vector<int> highlighted;
  const Scene look = {
      [&](HWND dlg) {
        seen = controls(dlg, specs);
        GetClientRect(dlg, &client);
        MapDialogRect(dlg, &clientDu);
        LOGFONTA lf = {};
        GetObjectA(reinterpret_cast<HFONT>(SendMessageA(dlg, WM_GETFONT, 0, 0)), sizeof lf, &lf);
        face = lf.lfFaceName;
        bigIcon = reinterpret_cast<HICON>(SendMessageA(dlg, WM_GETICON, ICON_BIG, 0));
        smallIcon = reinterpret_cast<HICON>(SendMessageA(dlg, WM_GETICON, ICON_SMALL, 0));
        HWND pictureControl = GetWindow(dlg, GW_CHILD);  // first in the template
        HBITMAP bmp = reinterpret_cast<HBITMAP>(
            SendMessageA(pictureControl, STM_GETIMAGE, IMAGE_BITMAP, 0));
        BITMAP info = {};
        if (bmp != nullptr && GetObjectA(bmp, sizeof info, &info) != 0)
          picture = {info.bmWidth, info.bmHeight};
        tabOrder.push_back(GetDlgCtrlID(GetFocus()));
        listed = listTexts(GetDlgItem(dlg, IDC_INSTALL_USER_LIST));
        clickRow(GetDlgItem(dlg, IDC_INSTALL_USER_LIST), 0);
        clickRow(GetDlgItem(dlg, IDC_INSTALL_USER_LIST), 2);
      },
      [&](HWND dlg) {
        int rows[4] = {};
        const LRESULT n = SendDlgItemMessageA(dlg, IDC_INSTALL_USER_LIST, LB_GETSELITEMS, 4,
                                              reinterpret_cast<LPARAM>(rows));
        highlighted.assign(rows, rows + (n > 0 ? n : 0));
        // Kept for review beside the test program.
        EXPECT_TRUE(zntest::saveWindowBitmap(dlg, shotFolder() + "install-users-dialog.bmp"));
        SetFocus(GetDlgItem(dlg, IDOK));
        WindowScript::key(dlg, VK_TAB);
      },
      [&](HWND dlg) {
        tabOrder.push_back(GetDlgCtrlID(GetFocus()));
        WindowScript::key(dlg, VK_TAB);
      },
      [&](HWND dlg) {
        tabOrder.push_back(GetDlgCtrlID(GetFocus()));
        WindowScript::key(dlg, VK_ESCAPE);
      }};
  DialogSequence sequence({look});
  zn::InstallUsersDialog dialog(place_, aide_);
  EXPECT_EQ(dialog.runModal(nullptr), IDCANCEL);
  EXPECT_TRUE(sequence.playedThrough());
  ASSERT_EQ(sequence.seen().size(), 1u);
  const SeenDialog& d = sequence.seen()[0];
  EXPECT_EQ(d.caption, kUsersCaption);
  EXPECT_EQ(d.style & WS_CAPTION, WS_CAPTION);
  EXPECT_EQ(d.style & WS_SYSMENU, 0);  // no system menu, no close box
  EXPECT_NE(d.exStyle & WS_EX_APPWINDOW, 0);
  EXPECT_EQ(d.buttonIds, std::vector<int>{IDOK});  // no Cancel button
  EXPECT_EQ(client.right, clientDu.right);
  EXPECT_EQ(client.bottom, clientDu.bottom);
  EXPECT_EQ(face, "MS Sans Serif");
  expectControls(seen, specs);
  EXPECT_NE(bigIcon, nullptr);
  EXPECT_NE(smallIcon, nullptr);
  EXPECT_EQ(picture.cx, 48);  // resources/desktop/install.bmp
  EXPECT_EQ(picture.cy, 24);
  EXPECT_EQ(tabOrder, (std::vector<int>{IDOK, IDC_INSTALL_USER_LIST, IDOK}));
  EXPECT_EQ(listed, (std::vector<std::string>{"Ann Lee", "Bob Jones", "Jane Smith"}));
  EXPECT_EQ(highlighted, (std::vector<int>{0, 2}));  // each click toggles its row
  EXPECT_FALSE(recordExists());
}

TEST_F(InstallWindowsTest, ConfirmationTemplate) {
  const std::vector<ControlSpec> specs = {
      {-1, "Static", "Zennet will be installed to your handheld on the next HotSync.", SS_LEFT,
       {7, 7, 167, 18}},
      {IDOK, "Button", "OK", BS_DEFPUSHBUTTON, {67, 33, 50, 14}},
  };
  std::vector<SeenControl> seen;
  RECT client = {}, clientDu = {0, 0, 186, 55};
  const Scene look = {[&](HWND dlg) {
                        seen = controls(dlg, specs);
                        GetClientRect(dlg, &client);
                        MapDialogRect(dlg, &clientDu);
                        EXPECT_TRUE(zntest::saveWindowBitmap(dlg, shotFolder() + "users-installed-dialog.bmp"));
                      },
                      [](HWND dlg) { WindowScript::key(dlg, VK_RETURN); }};
  DialogSequence sequence({look});
  zn::UsersInstalledDialog dialog;
  EXPECT_EQ(dialog.runModal(nullptr), IDOK);
  EXPECT_TRUE(sequence.playedThrough());
  ASSERT_EQ(sequence.seen().size(), 1u);
  const SeenDialog& d = sequence.seen()[0];
  EXPECT_EQ(d.caption, kInstalledCaption);
  EXPECT_EQ(d.style & WS_SYSMENU, 0);
  EXPECT_EQ(client.right, clientDu.right);
  EXPECT_EQ(client.bottom, clientDu.bottom);
  expectControls(seen, specs);
}

}  // namespace
