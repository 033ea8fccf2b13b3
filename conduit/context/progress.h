// The progress window as the conduit's core sees it.
#pragma once
#include <cstdint>
#include <string>

namespace zn {

// What the worker and the HotSync thread ask of the progress window. Calls from the
// worker are carried to the window's thread; calls after the window closed are dropped.
class SyncProgress {
 public:
  virtual ~SyncProgress() = default;
  virtual void setProgress(int32_t count, const std::string& text) = 0;
  virtual void setPendingText(const std::string& text) = 0;
  virtual void stepProgress() = 0;
  // The same as stepProgress called steps times (a newsgroup's bar is filled at its end).
  virtual void stepProgressBy(int32_t steps) {
    for (int32_t i = 0; i < steps; ++i) stepProgress();
  }
  // Accepts the worker's requests from now on. Called before the worker starts, so that
  // a request made before the window has opened is kept for it; runModal does it too.
  virtual void markActive() {}
  // Runs the window modally on the calling thread: 0 when closed by the worker, 2 on cancel.
  virtual int runModal() = 0;
  virtual void markInactive() = 0;
  virtual void closeWithResult0() = 0;
};

}  // namespace zn
