#include "desktop/main_window_win.h"

#include "desktop/install_dialogs_win.h"
#include "desktop/program_win.h"
#include "resources/desktop/main_ids.h"

namespace zn {

MainWindow::MainWindow(const InstallPlace& place, InstallAide& aide)
    : appkit::MainWindow(zensetModule(), IDD_MAIN, IDR_MAIN_MENU), place_(place), aide_(aide) {}

bool MainWindow::onInitDialog() {
  // The caption must be the title exactly: a second start finds this window by it.
  SetWindowTextA(hwnd(), place_.title.c_str());
  WindowInstallUi ui(hwnd(), place_, aide_);
  installOffer(place_, aide_, ui);
  return true;
}

bool MainWindow::onCommand(int id, int notifyCode, HWND) {
  switch (id) {
    case IDC_MAIN_CLOSE:
      if (notifyCode == BN_CLICKED) end(IDOK);
      return true;
    case ID_FILE_EXIT:
      end(IDOK);
      return true;
    case ID_FILE_ADD_USER:
      addUser();
      return true;
    default:
      return false;
  }
}

void MainWindow::addUser() {
  InstallUsersDialog dialog(place_, aide_);
  if (dialog.runModal(hwnd()) != IDOK) return;
  // The focus control of the window, as a Tab to it would make it.
  SendMessageA(hwnd(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(item(IDC_MAIN_CLOSE)), TRUE);
}

}  // namespace zn
