// A dialog from a template in a module's resources, with one handler per kind of
// message: modal (runModal), or modeless (create) as a top-level window or as a child
// page of another dialog. No C++ exception leaves a handler: the dialog procedure
// catches it and ends the dialog with -1.
#pragma once
#include <windows.h>

namespace appkit {

// Registers the common control classes the dialogs use (list views, tabs, progress
// bars); call before creating a dialog whose template holds one.
void initCommonControls();

// The module (DLL or EXE) that this library is linked into, and so where that module's
// own templates, menus and strings lie.
HINSTANCE linkingModule();

class Dialog {
 public:
  Dialog(HINSTANCE module, int templateId);
  virtual ~Dialog();
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  // Shows the dialog and returns the code given to end(), or -1 when it could not be
  // created or a handler failed.
  INT_PTR runModal(HWND owner = nullptr);
  // Creates the dialog modeless (a child page when its template has WS_CHILD); nullptr
  // when it could not be created. Its owner's message loop serves it.
  HWND create(HWND owner);
  // Modal: ends the dialog with code. Modeless: notes the code and wakes the loop that
  // runs it (see ended()); that loop destroys the window.
  void end(INT_PTR code);

  HWND hwnd() const { return hwnd_; }
  HWND item(int id) const { return GetDlgItem(hwnd_, id); }
  HINSTANCE module() const { return module_; }
  // Modeless: end() was called, with this code.
  bool ended() const { return ended_; }
  INT_PTR endCode() const { return endCode_; }

 protected:
  // WM_INITDIALOG: true lets the dialog give the focus to its first control.
  virtual bool onInitDialog() { return true; }
  // OK: the Enter key and an OK button. Ends the dialog with IDOK.
  virtual void onOk() { end(IDOK); }
  // Cancel: the Escape key, a Cancel button and the close box. Ends it with IDCANCEL.
  virtual void onCancel() { end(IDCANCEL); }
  // Other commands (controls, menu items with notifyCode 0, accelerators with 1); true
  // when handled.
  virtual bool onCommand(int /*id*/, int /*notifyCode*/, HWND /*control*/) { return false; }
  // WM_NOTIFY from the control with this id; true when handled, with the notification's
  // result in result.
  virtual bool onNotify(int /*id*/, NMHDR* /*header*/, INT_PTR& /*result*/) { return false; }
  // WM_CONTEXTMENU: window is the one clicked (the dialog or a control), at is in screen
  // coordinates, or (-1, -1) when the menu was asked for from the keyboard. True when
  // handled.
  virtual bool onContextMenu(HWND /*window*/, POINT /*at*/) { return false; }
  // WM_SIZE: the kind of change (SIZE_RESTORED, ...) and the new client area.
  virtual void onSize(UINT /*type*/, int /*width*/, int /*height*/) {}
  // WM_SYSCOMMAND, as given (the four low bits are the system's); true when handled, false
  // lets the system carry it out (close, move, ...).
  virtual bool onSysCommand(WPARAM /*command*/) { return false; }
  // WM_TIMER of a timer set on this dialog.
  virtual void onTimer(UINT_PTR /*id*/) {}
  // Any message no handler above took; true when handled, with the message's result in
  // result.
  virtual bool onMessage(UINT /*msg*/, WPARAM /*wp*/, LPARAM /*lp*/, INT_PTR& /*result*/) {
    return false;
  }
  // WM_DESTROY, while the window still exists.
  virtual void onDestroy() {}

 private:
  static INT_PTR CALLBACK dialogProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  INT_PTR dispatch(UINT msg, WPARAM wp, LPARAM lp);
  // The dialog's procedure answers a message with result: TRUE/FALSE, or the result in
  // DWLP_MSGRESULT.
  INT_PTR answer(INT_PTR result);

  HINSTANCE module_;
  int templateId_;
  HWND hwnd_ = nullptr;
  bool modeless_ = false;
  bool ended_ = false;
  INT_PTR endCode_ = 0;
};

}  // namespace appkit
