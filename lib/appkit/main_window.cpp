#include "lib/appkit/main_window.h"

#include "lib/appkit/menu.h"

namespace appkit {

MainWindow::MainWindow(HINSTANCE module, int templateId, int menuId, int acceleratorsId)
    : Dialog(module, templateId), menuId_(menuId), acceleratorsId_(acceleratorsId) {}

// A table from LoadAccelerators is freed with its module.
MainWindow::~MainWindow() = default;

INT_PTR MainWindow::run(HWND owner, int show) {
  if (acceleratorsId_ && !accelerators_) {
    accelerators_ = LoadAcceleratorsA(module(), MAKEINTRESOURCEA(acceleratorsId_));
  }
  HWND window = create(owner);
  if (!window) return -1;
  if (menuId_ && !ended()) {
    Menu bar = Menu::load(module(), menuId_);
    if (bar && SetMenu(window, bar.handle())) bar.release();  // the window's now
  }
  if (!ended()) ShowWindow(window, show);

  MSG msg;
  while (hwnd() && !ended()) {
    const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    if (got == -1) break;
    if (got == 0) {
      PostQuitMessage(int(msg.wParam));
      break;
    }
    if (accelerators_ && TranslateAcceleratorA(window, accelerators_, &msg)) continue;
    if (IsDialogMessageA(window, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  if (hwnd()) DestroyWindow(window);
  return ended() ? endCode() : 0;
}

}  // namespace appkit
