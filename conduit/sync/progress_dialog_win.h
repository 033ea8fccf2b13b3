// SyncProgressDialog: the progress window of a synchronization (dialog 138).
#pragma once
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "conduit/context/progress.h"
#include "lib/base/system.h"

namespace zn {

// The worker's requests are queued under a lock and applied on the window's thread,
// in the order they were made, when a posted wake-up message arrives. Requests made
// while the dialog is inactive are dropped (setProgress and setPendingText still store
// their values for the next window).
class SyncProgressDialog : public SyncProgress {
 public:
  // module: the file whose resources hold dialog 138.
  explicit SyncProgressDialog(HINSTANCE module);
  ~SyncProgressDialog() override;

  void setProgress(int32_t count, const std::string& text) override;
  void setPendingText(const std::string& text) override;
  void stepProgress() override;
  void stepProgressBy(int32_t steps) override;
  void markActive() override;
  int runModal() override;
  void markInactive() override;
  void closeWithResult0() override;

  bool active() const { return active_; }
  // The open window, or none (for tests).
  HWND window() const;

  // The wake-up message posted to the window.
  static constexpr UINT kWakeMessage = WM_APP + 1;

 private:
  struct Request {
    enum Kind { kSetProgress, kStep, kClose } kind;
    int32_t count = 0;
    std::string text;
  };
  class Window;
  friend class Window;

  void enqueue(Request request);
  void windowOpened(HWND hwnd);
  void windowClosing();
  void applyQueued();

  HINSTANCE module_;
  mutable std::mutex mutex_;
  std::atomic<bool> active_{false};
  int32_t count_ = 100;
  std::string pendingText_ = "Downloading Newsgroups...";
  // The settings in force when the dialog became active, and the requests since.
  int32_t openCount_ = 100;
  std::string openText_;
  std::deque<Request> queue_;
  HWND hwnd_ = nullptr;
  Window* window_ = nullptr;  // during runModal
};

}  // namespace zn
