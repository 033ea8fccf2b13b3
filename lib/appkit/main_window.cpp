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
  RECT before{};
  GetClientRect(hwnd(), &before);
  if (!bar || !SetMenu(hwnd(), bar.handle())) return;
  bar.release();  // the window's now
  // The bar takes its room from the client area: the window grows by it, so that the
  // template's controls keep all of theirs.
  RECT after{}, outer{};
  GetClientRect(hwnd(), &after);
  GetWindowRect(hwnd(), &outer);
  const int grow = (before.bottom - before.top) - (after.bottom - after.top);
  if (grow > 0)
    SetWindowPos(hwnd(), nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top + grow,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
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
