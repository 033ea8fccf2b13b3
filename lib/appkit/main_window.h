// A program's main window: a modeless top-level dialog from a template, with a menu bar
// and an accelerator table from the module's resources, running its own message loop.
#pragma once
#include <windows.h>

#include "lib/appkit/dialog.h"

namespace appkit {

class MainWindow : public Dialog {
 public:
  // menuId and acceleratorsId 0: none.
  MainWindow(HINSTANCE module, int templateId, int menuId = 0, int acceleratorsId = 0);
  ~MainWindow() override;

  // Creates and shows the window (owner may be nullptr; a window that its initialisation
  // already showed, through a saved placement, keeps its show state), then runs the message loop until
  // the window is destroyed: accelerators first, then the dialog keys (Tab, Enter,
  // Escape, mnemonics), then the window's own. end() destroys the window. Returns the
  // code given to end(), -1 when the window could not be created or a handler failed,
  // and 0 when it was destroyed otherwise. A WM_QUIT met on the way is posted again for
  // the caller's loop.
  INT_PTR run(HWND owner = nullptr, int show = SW_SHOWNORMAL);

  // The window's menu bar (nullptr before run()).
  HMENU menu() const { return GetMenu(hwnd()); }

 protected:
  // Gives the window its menu bar now (from onInitDialog, so that the window's layout
  // counts with it); run() does it otherwise once the window exists. The window grows by
  // the bar's height: the client area stays as the template made it.
  void attachMenu();
  // Sees every message of the loop first; true when it was handled and must go no
  // further (not to the accelerators, the dialog keys or the window).
  virtual bool preTranslate(MSG& /*msg*/) { return false; }

 private:
  int menuId_;
  int acceleratorsId_;
  HACCEL accelerators_ = nullptr;
};

}  // namespace appkit
