// A progress window for tests that notes every request as text: "range N: text",
// "pending: text", "step", and "markActive", "runModal", "markInactive", "close".
// By default runModal returns 0 at once. Hooks make it a window that waits for the
// worker's close, or that the user cancels (by cancel() or after some steps).
#pragma once
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "conduit/context/progress.h"

namespace zntest {

class RecordingProgress : public zn::SyncProgress {
 public:
  // kReturn0: runModal returns 0 at once. kWaitForClose: it waits until the window is
  // closed while active (0) or cancelled (2).
  enum class Modal { kReturn0, kWaitForClose };
  RecordingProgress() = default;
  // cancelAfterSteps: the user cancels once the bar has been stepped this often.
  explicit RecordingProgress(Modal modal, int cancelAfterSteps = -1)
      : waitForClose(modal == Modal::kWaitForClose), cancelAfterSteps(cancelAfterSteps) {}

  const bool waitForClose = false;
  const int cancelAfterSteps = -1;
  // Runs on the closing thread after a close request has been noted.
  std::function<void()> afterClose;

  void setProgress(int32_t count, const std::string& text) override {
    record("range " + std::to_string(count) + ": " + text);
  }
  void setPendingText(const std::string& text) override { record("pending: " + text); }
  void stepProgress() override {
    std::lock_guard<std::mutex> lock(mutex_);
    calls.push_back("step");
    ++steps_;
    cv_.notify_all();
  }
  void markActive() override {
    std::lock_guard<std::mutex> lock(mutex_);
    calls.push_back("markActive");
    active_ = true;
  }
  int runModal() override {
    std::unique_lock<std::mutex> lock(mutex_);
    calls.push_back("runModal");
    if (!waitForClose) return 0;
    EXPECT_TRUE(active_) << "the window takes requests before the worker starts";
    cv_.wait(lock, [&] { return closed_ || cancelledNow(); });
    return closed_ ? 0 : 2;
  }
  void markInactive() override {
    std::lock_guard<std::mutex> lock(mutex_);
    calls.push_back("markInactive");
    active_ = false;
  }
  void closeWithResult0() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      calls.push_back("close");
      if (active_) closed_ = true;
      cv_.notify_all();
    }
    if (afterClose) afterClose();
  }

  // The user presses Cancel.
  void cancel() {
    std::lock_guard<std::mutex> lock(mutex_);
    cancelled_ = true;
    cv_.notify_all();
  }
  int steps() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return steps_;
  }
  // The calls so far, for a thread other than the calling ones.
  std::vector<std::string> snapshot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls;
  }

  std::vector<std::string> calls;

 private:
  void record(const std::string& call) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls.push_back(call);
  }
  bool cancelledNow() const {
    return cancelled_ || (cancelAfterSteps >= 0 && steps_ >= cancelAfterSteps);
  }

  mutable std::mutex mutex_;
  std::condition_variable cv_;
  int steps_ = 0;
  bool active_ = false;
  bool closed_ = false;
  bool cancelled_ = false;
};

}  // namespace zntest
