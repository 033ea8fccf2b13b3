// Zenset's main window (template 102, menu 130). For now it does what start-up and the
// installation need: the program title as its caption, the installation offer when it
// starts, File > "Add User", "Exit", the "Close" button and Esc. The newsgroup list and
// the other commands are not there yet.
#pragma once
#include <windows.h>

#include "desktop/install_offer.h"
#include "lib/appkit/main_window.h"

namespace zn {

class MainWindow : public appkit::MainWindow {
 public:
  MainWindow(const InstallPlace& place, InstallAide& aide);

 protected:
  bool onInitDialog() override;
  bool onCommand(int id, int notifyCode, HWND control) override;

 private:
  void addUser();

  InstallPlace place_;
  InstallAide& aide_;
};

}  // namespace zn
