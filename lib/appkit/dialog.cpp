#include "lib/appkit/dialog.h"

namespace appkit {

Dialog::Dialog(HINSTANCE module, int templateId) : module_(module), templateId_(templateId) {}

Dialog::~Dialog() = default;

INT_PTR Dialog::runModal(HWND owner) {
  return DialogBoxParamA(module_, MAKEINTRESOURCEA(templateId_), owner, dialogProc,
                         reinterpret_cast<LPARAM>(this));
}

void Dialog::end(INT_PTR code) {
  if (hwnd_) EndDialog(hwnd_, code);
}

INT_PTR CALLBACK Dialog::dialogProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Dialog* self = nullptr;
  if (msg == WM_INITDIALOG) {
    self = reinterpret_cast<Dialog*>(lp);
    SetWindowLongPtrA(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(self));
    self->hwnd_ = hwnd;
  } else {
    self = reinterpret_cast<Dialog*>(GetWindowLongPtrA(hwnd, DWLP_USER));
  }
  if (!self) return FALSE;
  try {
    INT_PTR result = self->dispatch(msg, wp, lp);
    if (msg == WM_NCDESTROY) {
      SetWindowLongPtrA(hwnd, DWLP_USER, 0);
      self->hwnd_ = nullptr;
    }
    return result;
  } catch (...) {
    // The window system is C: nothing may unwind through it.
    EndDialog(hwnd, -1);
    return FALSE;
  }
}

INT_PTR Dialog::dispatch(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG:
      return onInitDialog() ? TRUE : FALSE;
    case WM_COMMAND: {
      const int id = LOWORD(wp);
      const int code = HIWORD(wp);
      if (onCommand(id, code, reinterpret_cast<HWND>(lp))) return TRUE;
      if (id == IDOK) {
        onOk();
        return TRUE;
      }
      if (id == IDCANCEL) {
        onCancel();
        return TRUE;
      }
      return FALSE;
    }
    case WM_DESTROY:
      onDestroy();
      return FALSE;
    default: {
      INT_PTR result = 0;
      if (onMessage(msg, wp, lp, result)) {
        SetWindowLongPtrA(hwnd_, DWLP_MSGRESULT, result);
        return TRUE;
      }
      return FALSE;
    }
  }
}

}  // namespace appkit
