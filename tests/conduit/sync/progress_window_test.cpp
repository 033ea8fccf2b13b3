// SyncProgressDialog on its real template. The test thread runs the window; a second
// thread plays the worker. To see what the window shows after some requests, the
// worker posts a marker message: the window's thread takes it only after every request
// made before it, and a message hook there notes the window's state.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "conduit/sync/progress_dialog_win.h"
#include "conduit/sync/sync.h"
#include "resources/conduit/progress_ids.h"
#include "tests/support/sync/sync_fakes.h"
#include "tests/support/win/window_script.h"

namespace {

using namespace zn;
using namespace zntest::course;

constexpr UINT kMarker = WM_APP + 50;

struct Shown {
  std::string text;
  int pos = -1;
  int low = -1;
  int high = -1;
  HWND focus = nullptr;
  HWND cancelButton = nullptr;
};

// What the window shows, read on its own thread.
Shown readWindow(HWND dialog) {
  Shown s;
  char text[256] = {};
  GetDlgItemTextA(dialog, IDC_PROGRESS_TEXT, text, sizeof text);
  s.text = text;
  HWND bar = GetDlgItem(dialog, IDC_PROGRESS_BAR);
  s.pos = int(SendMessageA(bar, PBM_GETPOS, 0, 0));
  PBRANGE range{};
  SendMessageA(bar, PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range));
  s.low = range.iLow;
  s.high = range.iHigh;
  s.focus = GetFocus();
  s.cancelButton = GetDlgItem(dialog, IDCANCEL);
  return s;
}

class ProgressWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    current_ = this;
    hook_ = SetWindowsHookExA(WH_GETMESSAGE, onMessage, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook_, nullptr);
  }
  void TearDown() override {
    if (worker_.joinable()) worker_.join();
    if (hook_) UnhookWindowsHookEx(hook_);
    current_ = nullptr;
  }

  // Runs the window here while script plays the worker on a thread of its own.
  int runWithWorker(std::function<void()> script) {
    worker_ = std::thread(std::move(script));
    const int result = dialog_.runModal();
    worker_.join();
    return result;
  }

  // Worker side: the open window, waiting for it to appear.
  HWND waitForWindow() {
    for (int i = 0; i < 20000; ++i) {
      if (HWND w = dialog_.window()) return w;
      Sleep(1);
    }
    ADD_FAILURE() << "the window did not open";
    return nullptr;
  }

  // Worker side: what the window shows after every request made so far.
  Shown shown() {
    HWND w = waitForWindow();
    auto promise = std::make_shared<std::promise<Shown>>();
    std::future<Shown> seen = promise->get_future();
    {
      std::lock_guard<std::mutex> lock(pendingMutex_);
      pending_ = promise;
    }
    PostMessageA(w, kMarker, 0, 0);
    // A window that closed too early never answers.
    if (seen.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      ADD_FAILURE() << "the window did not take the marker";
      return Shown{};
    }
    return seen.get();
  }

  // Worker side: a message to the window, taken after the requests made so far.
  void post(UINT msg, WPARAM wp, LPARAM lp, bool toFocus = false) {
    HWND w = waitForWindow();
    HWND target = w;
    if (toFocus) target = shown().focus;
    PostMessageA(target, msg, wp, lp);
  }

  static LRESULT CALLBACK onMessage(int code, WPARAM wp, LPARAM lp) {
    MSG* msg = reinterpret_cast<MSG*>(lp);
    if (code == HC_ACTION && wp == PM_REMOVE && msg->message == kMarker && current_) {
      std::shared_ptr<std::promise<Shown>> pending;
      {
        std::lock_guard<std::mutex> lock(current_->pendingMutex_);
        pending.swap(current_->pending_);
      }
      if (pending && !current_->shot_.empty()) {
        current_->shotSaved_ = zntest::saveWindowBitmap(msg->hwnd, current_->shot_);
        current_->shot_.clear();
      }
      if (pending) pending->set_value(readWindow(msg->hwnd));
    }
    return CallNextHookEx(nullptr, code, wp, lp);
  }

  SyncProgressDialog dialog_{GetModuleHandleA(nullptr)};
  std::thread worker_;
  HHOOK hook_ = nullptr;
  std::mutex pendingMutex_;
  std::shared_ptr<std::promise<Shown>> pending_;
  // A picture of the window taken with the next marker, for review.
  std::string shot_;
  bool shotSaved_ = false;
  static ProgressWindow* current_;
};

ProgressWindow* ProgressWindow::current_ = nullptr;

TEST_F(ProgressWindow, ShowsTheRequestsInOrder) {
  dialog_.setProgress(10, "Connecting to server...");
  const int result = runWithWorker([&] {
    Shown s = shown();
    EXPECT_EQ(s.text, "Connecting to server...");
    EXPECT_EQ(s.low, 0);
    EXPECT_EQ(s.high, 10);
    EXPECT_EQ(s.pos, 0);

    dialog_.setProgress(10, "Downloading comp.lang.c 1/10");
    for (int i = 1; i <= 3; ++i) {
      dialog_.setPendingText("Downloading comp.lang.c " + std::to_string(i) + "/10");
      dialog_.stepProgress();
    }
    // The pending text for the next article shows only with its step.
    dialog_.setPendingText("Downloading comp.lang.c 4/10");
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    shot_ = self;
    shot_.erase(shot_.find_last_of('\\') + 1);
    shot_ += "screenshots";
    CreateDirectoryA(shot_.c_str(), nullptr);
    shot_ += "\\progress-window.bmp";
    s = shown();
    EXPECT_TRUE(shotSaved_);
    EXPECT_EQ(s.text, "Downloading comp.lang.c 3/10");
    EXPECT_EQ(s.pos, 3);

    // The end of the group fills the bar; it stops at its end.
    dialog_.setPendingText("Downloading comp.lang.c 3/10");
    dialog_.stepProgressBy(6);
    s = shown();
    EXPECT_EQ(s.text, "Downloading comp.lang.c 3/10");
    EXPECT_EQ(s.pos, 9);
    dialog_.stepProgressBy(2);
    dialog_.stepProgress();
    s = shown();
    EXPECT_EQ(s.pos, 10);

    // A new group starts the bar again with its own range.
    dialog_.setProgress(100000, "Downloading misc.test 1/100000");
    dialog_.stepProgress();
    s = shown();
    EXPECT_EQ(s.high, 100000);
    EXPECT_EQ(s.pos, 1);
    dialog_.closeWithResult0();
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(dialog_.window(), nullptr);
}

TEST_F(ProgressWindow, CountZeroKeepsTheBarEmpty) {
  dialog_.setProgress(0, "Posting outgoing messages...");
  const int result = runWithWorker([&] {
    for (int i = 0; i < 3; ++i) dialog_.stepProgress();
    Shown s = shown();
    EXPECT_EQ(s.high, 0);
    EXPECT_EQ(s.pos, 0);
    EXPECT_EQ(s.text, "Posting outgoing messages...");
    dialog_.closeWithResult0();
  });
  EXPECT_EQ(result, 0);
}

// Cancel, Escape and the close box end the run with 2, and nothing else changes.
TEST_F(ProgressWindow, CancelEscapeAndCloseBoxEndTheRunWith2) {
  const struct {
    const char* name;
    UINT msg;
    WPARAM wp;
    bool toFocus;
    bool toCancelButton;
  } inputs[] = {
      {"Cancel button", BM_CLICK, 0, false, true},
      {"Escape", WM_KEYDOWN, VK_ESCAPE, true, false},
      {"close box", WM_SYSCOMMAND, SC_CLOSE, false, false},
  };
  for (const auto& in : inputs) {
    SCOPED_TRACE(in.name);
    dialog_.setProgress(5, "Downloading comp.lang.c 1/5");
    const int result = runWithWorker([&] {
      dialog_.stepProgress();
      Shown s = shown();
      HWND target = in.toCancelButton ? s.cancelButton : in.toFocus ? s.focus : waitForWindow();
      ASSERT_NE(target, nullptr);
      PostMessageA(target, in.msg, in.wp, 0);
    });
    EXPECT_EQ(result, 2);
    dialog_.markInactive();
  }
}

TEST_F(ProgressWindow, EnterDoesNothing) {
  dialog_.setProgress(5, "Connecting to server...");
  const int result = runWithWorker([&] {
    Shown s = shown();
    EXPECT_EQ(s.focus, s.cancelButton);
    // Enter on the focused Cancel button, and on the window itself.
    PostMessageA(s.focus, WM_KEYDOWN, VK_RETURN, 0);
    PostMessageA(s.focus, WM_CHAR, '\r', 0);
    PostMessageA(s.focus, WM_KEYUP, VK_RETURN, 0);
    PostMessageA(waitForWindow(), WM_KEYDOWN, VK_RETURN, 0);
    PostMessageA(waitForWindow(), WM_COMMAND, IDOK, 0);
    s = shown();  // still open after all of them
    EXPECT_EQ(s.text, "Connecting to server...");
    dialog_.closeWithResult0();
  });
  EXPECT_EQ(result, 0);
}

// Requests after the window closed change nothing, now or in the next run.
TEST_F(ProgressWindow, RequestsAfterTheWindowClosedAreDropped) {
  dialog_.setProgress(5, "Downloading comp.lang.c 1/5");
  int result = runWithWorker([&] { post(WM_KEYDOWN, VK_ESCAPE, 0, true); });
  EXPECT_EQ(result, 2);
  // Before and after the window is marked inactive.
  dialog_.stepProgress();
  dialog_.closeWithResult0();
  dialog_.markInactive();
  dialog_.stepProgress();
  dialog_.closeWithResult0();
  EXPECT_FALSE(dialog_.active());

  dialog_.setProgress(7, "Connecting to server...");
  result = runWithWorker([&] {
    Shown s = shown();
    EXPECT_EQ(s.text, "Connecting to server...");
    EXPECT_EQ(s.high, 7);
    EXPECT_EQ(s.pos, 0);
    dialog_.closeWithResult0();
  });
  EXPECT_EQ(result, 0);
}

TEST_F(ProgressWindow, CloseRequestedBeforeTheWindowOpensIsKept) {
  dialog_.setProgress(0, "Connecting to server...");
  dialog_.markActive();
  dialog_.closeWithResult0();
  EXPECT_EQ(dialog_.runModal(), 0);
}

// Whole synchronizations with the real window: cancelled during the first group, then a
// second one in the same process that runs to its end.
TEST_F(ProgressWindow, CancelDuringASyncThenASecondSync) {
  FakeSyncManager sync;
  RecordingLog log;
  FakeClock clock{FakeClock::Pace::kBrief};
  NoNet net;
  PlainProtector protector;
  SyncServices services{sync, log, dialog_, clock, net, protector};

  FakeSteps first;
  first.groups = {group("comp.lang.c", 10), group("misc.test", 10)};
  first.download = [&](SyncContext& ctx) -> int32_t {
    ctx.services.progress.setProgress(10, "Downloading comp.lang.c 1/10");
    ctx.table[0].articles.push_back(Article{});
    ctx.services.progress.setPendingText("Downloading comp.lang.c 2/10");
    ctx.services.progress.stepProgress();
    const Shown s = shown();
    EXPECT_EQ(s.text, "Downloading comp.lang.c 2/10");
    EXPECT_EQ(s.pos, 1);
    PostMessageA(s.cancelButton, BM_CLICK, 0, 0);
    while (!ctx.cancelRequested) Sleep(1);
    // Late requests of the worker go nowhere.
    ctx.services.progress.stepProgress();
    return 0;
  };
  SyncProperties props{0, "C:\\Palm\\Bob\\Zennet"};
  EXPECT_EQ(openConduit(services, props, first), 0);
  EXPECT_EQ(first.articlesStored, 1u);
  EXPECT_EQ(log.snapshot(), (std::vector<LogLine>{{"", kLogBlank, 0}, {"Zennet", kLogSyncOk, 0}}));

  FakeSteps second;
  second.groups = first.groups;
  bool cancelAtStart = true;
  second.download = [&](SyncContext& ctx) -> int32_t {
    cancelAtStart = ctx.cancelRequested;
    const Shown s = shown();
    EXPECT_EQ(s.text, "Connecting to server...");
    EXPECT_EQ(s.high, 10);
    ctx.table[1].articles.push_back(Article{});
    ctx.table[1].articles.push_back(Article{});
    return 0;
  };
  EXPECT_EQ(openConduit(services, props, second), 0);
  EXPECT_FALSE(cancelAtStart);
  EXPECT_EQ(second.articlesStored, 2u);
  EXPECT_EQ(log.snapshot().size(), 4u);
  EXPECT_EQ(sync.calls, (std::vector<std::string>{"register", "unregister 4660", "register",
                                                  "unregister 4660"}));
}

}  // namespace
