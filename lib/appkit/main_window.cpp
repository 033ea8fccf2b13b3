#include "lib/appkit/main_window.h"

#include "lib/appkit/menu.h"

namespace appkit {

MainWindow::MainWindow(HINSTANCE module, int templateId, int menuId, int acceleratorsId)
    : Dialog(module, templateId), menuId_(menuId), acceleratorsId_(acceleratorsId) {}

// A table from LoadAccelerators is freed with its module.
MainWindow::~MainWindow() = default;

void MainWindow::attachMenu() {
  if (!menuId_ || !hwnd() || GetMenu(hwnd())) return;
  Menu bar = Menu::load(module(), menuId_);
  if (bar && SetMenu(hwnd(), bar.handle())) bar.release();  // the window's now
}

INT_PTR MainWindow::run(HWND owner, int show) {
  if (acceleratorsId_ && !accelerators_) {
    accelerators_ = LoadAcceleratorsA(module(), MAKEINTRESOURCEA(acceleratorsId_));
  }
  HWND window = create(owner);
  if (!window) return -1;
  if (!ended()) attachMenu();
  if (!ended() && !IsWindowVisible(window)) ShowWindow(window, show);

  MSG msg;
  while (hwnd() && !ended()) {
    const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    if (got == -1) break;
    if (got == 0) {
      PostQuitMessage(int(msg.wParam));
      break;
    }
    if (preTranslate(msg)) continue;
    if (accelerators_ && TranslateAcceleratorA(window, accelerators_, &msg)) continue;
    if (IsDialogMessageA(window, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  if (hwnd()) DestroyWindow(window);
  return ended() ? endCode() : 0;
}

}  // namespace appkit
