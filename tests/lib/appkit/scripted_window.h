// A dialog of the appkit tests, played from inside its own thread by a WindowScript:
// init runs in WM_INITDIALOG, then the steps one by one. The steps run inside the
// dialog's own handlers, so that what they throw ends the dialog as any handler's throw
// does. The handlers a test gives record or answer what reaches them. The watchdog ends
// a script that stalls with IDABORT.
#pragma once
#include <windows.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "lib/appkit/dialog.h"
#include "lib/appkit/main_window.h"
#include "tests/support/win/window_script.h"

namespace appkittest {

using zntest::postClick;
using zntest::postKey;

inline HINSTANCE testModule() { return GetModuleHandleA(nullptr); }

inline bool hasDisplay() { return std::getenv("DISPLAY") != nullptr; }

// Shown as far as the window itself goes (its parent may not be shown yet).
inline bool shownBit(HWND window) {
  return (GetWindowLongA(window, GWL_STYLE) & WS_VISIBLE) != 0;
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
    if (init) init(*this);
    std::vector<zntest::WindowScript::Step> played;
    for (size_t i = 0; i < steps.size(); ++i) {
      played.push_back([this, i](HWND) {
        ++stepsRun;
        steps[i](*this);
      });
    }
    script_.onTimeout = [this](HWND) {
      timedOut = true;
      this->end(IDABORT);
    };
    script_.start(this->hwnd(), std::move(played));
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
    if (script_.handle(this->hwnd(), WM_TIMER, id, 0)) return;
    if (timer) timer(id);
  }
  bool onMessage(UINT msg, WPARAM wp, LPARAM lp, INT_PTR& result) override {
    if (!script_.handle(this->hwnd(), msg, wp, lp)) return false;
    result = 0;
    return true;
  }

 private:
  zntest::WindowScript script_;
};

using ScriptedDialog = Scripted<appkit::Dialog>;
using ScriptedMainWindow = Scripted<appkit::MainWindow>;

}  // namespace appkittest
