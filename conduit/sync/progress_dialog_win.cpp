/*
 * Shows a modal progress window on one thread while another thread reports progress to it.
 * Requests enter a queue under mutex_, and a posted kWakeMessage makes the window's thread take
 * the whole queue and apply it to the controls. markActive must come before the first request that
 * matters, since it empties the queue and fixes the opening count and text. runModal then blocks
 * until a queued close request or the user's cancel ends the dialog, and its result tells which.
 */
#include "conduit/sync/progress_dialog_win.h"

#include <commctrl.h>

#include <algorithm>
#include <utility>

#include "lib/appkit/dialog.h"
#include "resources/conduit/progress_ids.h"

namespace zn {

namespace {
// synchronize() in sync.cpp tells these two results apart from any other value, which it takes as
// a window that could not be shown.
constexpr INT_PTR kClosedByWorker = 0;
constexpr INT_PTR kCancelled = 2;
}  // namespace

class SyncProgressDialog::Window : public appkit::Dialog {
 public:
  explicit Window(SyncProgressDialog& owner)
      : appkit::Dialog(owner.module_, IDD_SYNC_PROGRESS), owner_(owner) {}

  // Range 0 to count, position 0, step 1, and the text.
  void applySettings(int32_t count, const std::string& text) {
    if (ended_) return;
    // A negative count becomes an empty range, in which step() changes only the text.
    max_ = std::max<int32_t>(count, 0);
    pos_ = 0;
    HWND bar = item(IDC_PROGRESS_BAR);
    // 32-bit bounds: a count above 65535 keeps its true proportions.
    SendMessageA(bar, PBM_SETRANGE32, 0, max_);
    SendMessageA(bar, PBM_SETPOS, 0, 0);
    SendMessageA(bar, PBM_SETSTEP, 1, 0);
    SetDlgItemTextA(hwnd(), IDC_PROGRESS_TEXT, text.c_str());
  }

  // The text, and steps that stop at the end of the range.
  void step(const std::string& text, int32_t steps) {
    if (ended_) return;
    SetDlgItemTextA(hwnd(), IDC_PROGRESS_TEXT, text.c_str());
    // Comparing with the remaining distance avoids overflow in pos_ + steps: with max_ 100 and
    // pos_ 98, 5 steps give 100.
    const int32_t next = steps >= max_ - pos_ ? max_ : pos_ + steps;
    if (next != pos_) {
      pos_ = next;
      SendMessageA(item(IDC_PROGRESS_BAR), PBM_SETPOS, pos_, 0);
    }
  }

  void close(INT_PTR code) {
    if (ended_) return;
    // Set before end(), so the first close decides the result and later requests leave the
    // controls alone.
    ended_ = true;
    end(code);
  }

  bool ended() const { return ended_; }

 protected:
  bool onInitDialog() override {
    owner_.windowOpened(hwnd());
    return true;
  }
  // Enter has no default button to press.
  void onOk() override {}
  // The Cancel button, Escape and the close box.
  void onCancel() override { close(kCancelled); }
  bool onMessage(UINT msg, WPARAM, LPARAM, INT_PTR& result) override {
    if (msg != kWakeMessage) return false;
    owner_.applyQueued();
    result = 0;
    return true;
  }
  void onDestroy() override { owner_.windowClosing(); }

 private:
  SyncProgressDialog& owner_;
  int32_t max_ = 0;
  int32_t pos_ = 0;
  bool ended_ = false;
};

namespace {

// The dialog's loop hands every message to this filter first. Enter is swallowed, so
// that it does not press the focused Cancel button either.
HHOOK gEnterFilter = nullptr;

LRESULT CALLBACK enterFilter(int code, WPARAM wp, LPARAM lp) {
  if (code == MSGF_DIALOGBOX) {
    const MSG* msg = reinterpret_cast<const MSG*>(lp);
    if ((msg->message == WM_KEYDOWN || msg->message == WM_KEYUP || msg->message == WM_CHAR) &&
        (msg->wParam == VK_RETURN || (msg->message == WM_CHAR && msg->wParam == '\r')))
      return 1;
  }
  return CallNextHookEx(gEnterFilter, code, wp, lp);
}

}  // namespace

SyncProgressDialog::SyncProgressDialog(HINSTANCE module) : module_(module) {}

SyncProgressDialog::~SyncProgressDialog() = default;

HWND SyncProgressDialog::window() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return hwnd_;
}

void SyncProgressDialog::setProgress(int32_t count, const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  count_ = count;
  pendingText_ = text;
  enqueue(Request{Request::kSetProgress, count, text});
}

void SyncProgressDialog::setPendingText(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  pendingText_ = text;
}

void SyncProgressDialog::stepProgress() { stepProgressBy(1); }

void SyncProgressDialog::stepProgressBy(int32_t steps) {
  if (steps <= 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  // The text is copied now, so a later setPendingText does not change steps already queued.
  enqueue(Request{Request::kStep, steps, pendingText_});
}

void SyncProgressDialog::closeWithResult0() {
  std::lock_guard<std::mutex> lock(mutex_);
  enqueue(Request{Request::kClose, 0, std::string()});
}

// With mutex_ held.
void SyncProgressDialog::enqueue(Request request) {
  if (!active_) return;
  // A non-empty queue already has a wake-up posted or windowOpened about to drain it, so one
  // message serves a whole batch.
  const bool wake = queue_.empty();
  queue_.push_back(std::move(request));
  // Before the window exists, its opening takes the queue.
  if (wake && hwnd_) PostMessageA(hwnd_, kWakeMessage, 0, 0);
}

void SyncProgressDialog::markActive() {
  std::lock_guard<std::mutex> lock(mutex_);
  queue_.clear();
  openCount_ = count_;
  openText_ = pendingText_;
  active_ = true;
}

void SyncProgressDialog::markInactive() {
  std::lock_guard<std::mutex> lock(mutex_);
  active_ = false;
  queue_.clear();
}

int SyncProgressDialog::runModal() {
  // A caller that has already called markActive must not have it repeated here: that would clear
  // the queue and could lose an early close request, leaving the window open.
  if (!active_) markActive();
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);

  Window window(*this);
  window_ = &window;
  // The filter is limited to this thread, whose modal loop it serves, and is removed once the loop
  // returns.
  gEnterFilter = SetWindowsHookExA(WH_MSGFILTER, enterFilter, nullptr, GetCurrentThreadId());
  const INT_PTR result = window.runModal(nullptr);
  if (gEnterFilter) UnhookWindowsHookEx(gEnterFilter);
  gEnterFilter = nullptr;
  window_ = nullptr;
  return int(result);
}

void SyncProgressDialog::windowOpened(HWND hwnd) {
  int32_t count;
  std::string text;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Published under the lock that enqueue holds: a request made earlier is in the queue for
    // applyQueued below, and a later one can post to the window.
    hwnd_ = hwnd;
    count = openCount_;
    text = openText_;
  }
  window_->applySettings(count, text);
  applyQueued();
}

void SyncProgressDialog::windowClosing() {
  std::lock_guard<std::mutex> lock(mutex_);
  hwnd_ = nullptr;
}

void SyncProgressDialog::applyQueued() {
  std::deque<Request> batch;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Swapping keeps the lock short, so the worker can go on queuing while the controls are
    // updated.
    batch.swap(queue_);
  }
  for (const Request& r : batch) {
    // Requests queued behind a close are dropped with the batch.
    if (!window_ || window_->ended()) return;
    switch (r.kind) {
      case Request::kSetProgress:
        window_->applySettings(r.count, r.text);
        break;
      case Request::kStep:
        window_->step(r.text, r.count);
        break;
      case Request::kClose:
        window_->close(kClosedByWorker);
        break;
    }
  }
}

}  // namespace zn
