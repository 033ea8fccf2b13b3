// The HotSync action end to end: HotSync.exe opens Zennet.dll's action dialog, the
// choice is kept, and the following HotSyncs run with it.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/hotsync/actions.h"
#include "platform/hslog/logfile.h"
#include "resources/conduit/action_ids.h"
#include "tests/support/temp_dir.h"
#include "tests/support/win/hotsync_process.h"

namespace fs = std::filesystem;

namespace {

constexpr DWORD kCancelled = 0xFFFFFFFF;  // ConfigureConduit's -1 as an exit code
constexpr DWORD kLimitMs = 120000;         // a safety limit for a stuck program, not a measurement

using zntest::binDir;
using Process = zntest::HotSyncProcess;
using zntest::startHotSync;

DWORD waitExit(Process p) { return zntest::waitHotSync(p, kLimitMs); }

// The action dialog of that process, once it is on the screen.
HWND waitForDialog(DWORD pid) {
  for (DWORD waited = 0; waited < kLimitMs; waited += 100) {
    HWND w = nullptr;
    while ((w = FindWindowExA(nullptr, w, "#32770", "Change HotSync Action")) != nullptr) {
      DWORD owner = 0;
      GetWindowThreadProcessId(w, &owner);
      if (owner == pid && IsWindowVisible(w)) return w;
    }
    Sleep(100);
  }
  return nullptr;
}

// Handled by the dialog's thread before it returns (no pointers cross the processes).
void click(HWND dlg, int id) {
  DWORD_PTR ignored = 0;
  SendMessageTimeoutA(GetDlgItem(dlg, id), BM_CLICK, 0, 0, SMTO_NORMAL, kLimitMs, &ignored);
}

bool checked(HWND dlg, int id) {
  DWORD_PTR state = 0;
  SendMessageTimeoutA(GetDlgItem(dlg, id), BM_GETCHECK, 0, 0, SMTO_NORMAL, kLimitMs, &state);
  return state == BST_CHECKED;
}

class ActionHotSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display for windows";
    user_ = dir_.file("SmithJ");
    handheld_ = dir_.file("handheld");
    fs::create_directory(user_);
    fs::create_directory(handheld_);
  }

  // Opens the dialog through HotSync.exe; `play` clicks in it, reporting which choice was
  // ticked when it opened. Returns the exit code (ConfigureConduit's result).
  DWORD configure(const std::vector<int>& clicks, bool* doNothingTicked = nullptr) {
    Process p = startHotSync(
        {"configure", "--user-folder", user_, "--conduit", binDir() + "Zennet.dll"});
    EXPECT_NE(p.handle, nullptr);
    if (p.handle == nullptr) return 0;
    HWND dlg = waitForDialog(p.id);
    EXPECT_NE(dlg, nullptr);
    if (dlg != nullptr) {
      if (doNothingTicked != nullptr) {
        *doNothingTicked = checked(dlg, IDC_ACTION_DO_NOTHING);
        EXPECT_NE(*doNothingTicked, checked(dlg, IDC_ACTION_SYNCHRONIZE));
      }
      for (int id : clicks) click(dlg, id);
    }
    return waitExit(p);
  }

  // One HotSync; returns the conduit's own log lines.
  std::vector<std::string> sync() {
    const std::string log = dir_.file("HotSync.log");
    DeleteFileA(log.c_str());
    Process p = startHotSync({"sync", "--user-folder", user_, "--handheld", handheld_, "--log",
                              log, "--conduit", binDir() + "Zennet.dll"});
    EXPECT_NE(p.handle, nullptr);
    if (p.handle != nullptr) {
      EXPECT_EQ(waitExit(p), 0u);
    }
    std::vector<std::string> lines;
    for (const zn::LogEntry& e : zn::parseLogFile(log)) {
      if (e.source == "conduit") lines.push_back(e.text);
      if (e.text == "Zennet - Configured to do nothing") {
        EXPECT_EQ(e.activity, -1);
        EXPECT_EQ(e.flag, 0);
      }
    }
    return lines;
  }

  static bool didNothing(const std::vector<std::string>& lines) {
    return lines == std::vector<std::string>{"Zennet - Configured to do nothing"};
  }

  zntest::TempDir dir_;
  std::string user_, handheld_;
};

TEST_F(ActionHotSyncTest, DoNothingOnceThenTheDefaultAgain) {
  bool doNothingTicked = true;
  EXPECT_EQ(configure({IDC_ACTION_DO_NOTHING, IDOK}, &doNothingTicked), 0u);
  EXPECT_FALSE(doNothingTicked);
  const zn::HotSyncAction kept = zn::loadAction(user_, "Zennet");
  EXPECT_TRUE(kept.hasNextOnly);
  EXPECT_EQ(kept.nextSyncType, 6);
  EXPECT_EQ(kept.defaultSyncType, 0);

  EXPECT_TRUE(didNothing(sync()));
  const auto second = sync();  // the default, synchronize, again
  EXPECT_FALSE(second.empty());
  EXPECT_FALSE(didNothing(second));
}

TEST_F(ActionHotSyncTest, DoNothingAsDefaultHoldsUntilChanged) {
  EXPECT_EQ(configure({IDC_ACTION_DO_NOTHING, IDC_ACTION_SET_DEFAULT, IDOK}), 0u);
  EXPECT_EQ(zn::loadAction(user_, "Zennet"), (zn::HotSyncAction{6, false, 0}));

  // Opened again, the dialog shows the stored choice; Cancel keeps it.
  bool doNothingTicked = false;
  EXPECT_EQ(configure({IDC_ACTION_SYNCHRONIZE, IDCANCEL}, &doNothingTicked), kCancelled);
  EXPECT_TRUE(doNothingTicked);
  EXPECT_EQ(zn::loadAction(user_, "Zennet"), (zn::HotSyncAction{6, false, 0}));

  EXPECT_TRUE(didNothing(sync()));
  EXPECT_TRUE(didNothing(sync()));
}

}  // namespace
