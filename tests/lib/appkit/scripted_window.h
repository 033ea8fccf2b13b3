// A dialog of the appkit tests, played from inside its own thread: init runs in
// WM_INITDIALOG, then the steps one by one, each after the messages the one before
// posted have been handled (a marker posted to the window, taken from its queue in turn,
// twice). The handlers a test gives record or answer what reaches them. A watchdog timer
// ends a script that stalls with IDABORT, so that a failing test reports instead of
// hanging.
#pragma once
#include <windows.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "lib/appkit/dialog.h"
#include "lib/appkit/main_window.h"

namespace appkittest {

constexpr UINT kStepMarker = WM_APP + 0x2B1;
constexpr UINT_PTR kWatchdogTimer = 0x5A5A;
constexpr UINT kWatchdogMs = 60000;

inline HINSTANCE testModule() { return GetModuleHandleA(nullptr); }

inline bool hasDisplay() { return std::getenv("DISPLAY") != nullptr; }

// Shown as far as the window itself goes (its parent may not be shown yet).
inline bool shownBit(HWND window) {
  return (GetWindowLongA(window, GWL_STYLE) & WS_VISIBLE) != 0;
}

// A left click at a point of a window's client area, posted.
inline void postClick(HWND window, POINT at) {
  const LPARAM where = MAKELPARAM(at.x, at.y);
  PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, where);
  PostMessageA(window, WM_LBUTTONUP, 0, where);
}

// A key pressed and released, posted to window.
inline void postKey(HWND window, UINT vk) {
  const UINT scan = MapVirtualKeyA(vk, 0);
  PostMessageA(window, WM_KEYDOWN, vk, 1 | (scan << 16));
  PostMessageA(window, WM_KEYUP, vk, 1 | (scan << 16) | 0xC0000000u);
}

template <class Base>
class Scripted : public Base {
 public:
  using Action = std::function<void(Scripted&)>;

  template <class... Args>
  explicit Scripted(Args&&... args) : Base(std::forward<Args>(args)...) {}

  Action init;
  std::vector<Action> steps;
  std::function<bool(int id, NMHDR* header, INT_PTR& result)> notify;
  std::function<bool(int id, int code, HWND control)> command;
  std::function<bool(HWND window, POINT at)> contextMenu;
  std::function<bool(WPARAM command)> sysCommand;
  std::function<void(UINT type, int width, int height)> size;
  std::function<void(UINT_PTR id)> timer;

  size_t stepsRun = 0;
  bool timedOut = false;

 protected:
  bool onInitDialog() override {
    SetTimer(this->hwnd(), kWatchdogTimer, kWatchdogMs, nullptr);
    if (init) init(*this);
    PostMessageA(this->hwnd(), kStepMarker, 0, 0);
    return true;
  }
  bool onCommand(int id, int code, HWND control) override {
    return command && command(id, code, control);
  }
  bool onNotify(int id, NMHDR* header, INT_PTR& result) override {
    return notify && notify(id, header, result);
  }
  bool onContextMenu(HWND window, POINT at) override {
    return contextMenu && contextMenu(window, at);
  }
  bool onSysCommand(WPARAM command) override { return sysCommand && sysCommand(command); }
  void onSize(UINT type, int width, int height) override {
    if (size) size(type, width, height);
  }
  void onTimer(UINT_PTR id) override {
    if (id == kWatchdogTimer) {
      KillTimer(this->hwnd(), kWatchdogTimer);
      timedOut = true;
      this->end(IDABORT);
    } else if (timer) {
      timer(id);
    }
  }
  bool onMessage(UINT msg, WPARAM wp, LPARAM, INT_PTR& result) override {
    if (msg != kStepMarker) return false;
    result = 0;
    if (wp == 0) {
      // Two hops: what the previous step's messages posted in turn comes first.
      PostMessageA(this->hwnd(), kStepMarker, 1, 0);
    } else if (stepsRun < steps.size()) {
      steps[stepsRun++](*this);
      if (this->hwnd()) PostMessageA(this->hwnd(), kStepMarker, 0, 0);
    }
    return true;
  }
};

using ScriptedDialog = Scripted<appkit::Dialog>;
using ScriptedMainWindow = Scripted<appkit::MainWindow>;

}  // namespace appkittest
