// The "Change HotSync Action" dialog (template 103) and the start of the desktop
// program from its "Options..." button.
#pragma once
#include <windows.h>

#include <string>

#include "conduit/action/action.h"
#include "lib/appkit/dialog.h"

namespace zn {

// Template 103 from the module that holds this code (Zennet.dll, or a test program
// linked with the dialog), owned by the calling thread's active window.
class HotSyncActionDialog : public appkit::Dialog, public ActionDialogRunner {
 public:
  HotSyncActionDialog();
  bool choose(HotSyncActionChoice& choice) override;

 protected:
  bool onInitDialog() override;
  void onOk() override;
  void onCancel() override;  // the Cancel button, Esc and the close box
  bool onCommand(int id, int notifyCode, HWND control) override;

 private:
  HotSyncActionChoice* choice_ = nullptr;
};

// The module (DLL or EXE) that this code, and so the dialog's resources, belong to.
HINSTANCE actionModule();

// Starts "<Path>\zenset.exe" with its window shown normally, without waiting. False when
// nothing was started (the command does not fit, or the start failed).
bool startZenset();

}  // namespace zn
