// The "Change HotSync Action" dialog (template 103) and the start of the desktop
// program from its "Options..." button.
#pragma once
#include <windows.h>

#include <string>

#include "conduit/action.h"

namespace zn {

// Runs template 103 from the module that holds this code (Zennet.dll, or a test
// program linked with the dialog), owned by the calling thread's active window.
class HotSyncActionDialog : public ActionDialogRunner {
 public:
  bool choose(HotSyncActionChoice& choice) override;

 private:
  static INT_PTR CALLBACK dialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp);
  void onInitDialog(HWND dlg);
  void onCommand(HWND dlg, int id, int code);

  HotSyncActionChoice* choice_ = nullptr;
};

// The module (DLL or EXE) that this code, and so the dialog's resources, belong to.
HINSTANCE actionModule();

// The "Path" value of the desktop program's App Paths key; empty when the key or the
// value is missing or the value is not a string.
std::string zensetFolderFromRegistry();

// Starts "<Path>\zenset.exe" with its window shown normally, without waiting. False when
// nothing was started (the command does not fit, or the start failed).
bool startZenset();

}  // namespace zn
