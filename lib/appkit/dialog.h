// A modal dialog from a template in a module's resources, with one handler per kind of
// message. No C++ exception leaves a handler: the dialog procedure catches it and ends
// the dialog with -1.
#pragma once
#include <windows.h>

namespace appkit {

class Dialog {
 public:
  Dialog(HINSTANCE module, int templateId);
  virtual ~Dialog();
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  // Shows the dialog and returns the code given to end(), or -1 when it could not be
  // created or a handler failed.
  INT_PTR runModal(HWND owner = nullptr);
  void end(INT_PTR code);

  HWND hwnd() const { return hwnd_; }
  HWND item(int id) const { return GetDlgItem(hwnd_, id); }

 protected:
  // WM_INITDIALOG: true lets the dialog give the focus to its first control.
  virtual bool onInitDialog() { return true; }
  // OK: the Enter key and an OK button. Ends the dialog with IDOK.
  virtual void onOk() { end(IDOK); }
  // Cancel: the Escape key, a Cancel button and the close box. Ends it with IDCANCEL.
  virtual void onCancel() { end(IDCANCEL); }
  // Other commands; true when handled.
  virtual bool onCommand(int /*id*/, int /*notifyCode*/, HWND /*control*/) { return false; }
  // Any other message; true when handled, with the message's result in result.
  virtual bool onMessage(UINT /*msg*/, WPARAM /*wp*/, LPARAM /*lp*/, INT_PTR& /*result*/) {
    return false;
  }
  // WM_DESTROY, while the window still exists.
  virtual void onDestroy() {}

 private:
  static INT_PTR CALLBACK dialogProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  INT_PTR dispatch(UINT msg, WPARAM wp, LPARAM lp);

  HINSTANCE module_;
  int templateId_;
  HWND hwnd_ = nullptr;
};

}  // namespace appkit
