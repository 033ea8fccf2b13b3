/*
 * Ties a dialog window to a C++ object. The object's address travels as the creation parameter, is
 * kept in DWLP_USER from WM_INITDIALOG on, and is read back for later messages, which dispatch()
 * turns into handler calls. Messages that arrive before WM_INITDIALOG find no object and get
 * FALSE. hwnd_ follows the same span, ending at WM_NCDESTROY, so it tells whether there is a
 * window to act on.
 */
#include "lib/appkit/dialog.h"

#include <commctrl.h>

namespace appkit {

void initCommonControls() {
  INITCOMMONCONTROLSEX controls{sizeof(controls),
                                ICC_LISTVIEW_CLASSES | ICC_TAB_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
}

HINSTANCE linkingModule() {
  HMODULE module = nullptr;
  // The address of this very function lies in the module wanted. The reference count is left
  // unchanged, so the handle needs no FreeLibrary.
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                         GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&linkingModule), &module);
  return module;
}

Dialog::Dialog(HINSTANCE module, int templateId) : module_(module), templateId_(templateId) {}

Dialog::~Dialog() {
  // A modeless dialog still open must not call back into a destroyed object.
  if (hwnd_ && modeless_) {
    // With the pointer cleared, the messages DestroyWindow sends find no object, so onDestroy() is
    // not called on this path.
    SetWindowLongPtrA(hwnd_, DWLP_USER, 0);
    DestroyWindow(hwnd_);
  }
}

INT_PTR Dialog::runModal(HWND owner) {
  modeless_ = false;
  ended_ = false;
  return DialogBoxParamA(module_, MAKEINTRESOURCEA(templateId_), owner, dialogProc,
                         reinterpret_cast<LPARAM>(this));
}

HWND Dialog::create(HWND owner) {
  // Set before the window is created: WM_INITDIALOG arrives inside the call below, and both end()
  // and the catch in dialogProc choose their way by modeless_.
  modeless_ = true;
  ended_ = false;
  endCode_ = 0;
  return CreateDialogParamA(module_, MAKEINTRESOURCEA(templateId_), owner, dialogProc,
                            reinterpret_cast<LPARAM>(this));
}

void Dialog::end(INT_PTR code) {
  if (!hwnd_) return;
  if (!modeless_) {
    EndDialog(hwnd_, code);
    return;
  }
  ended_ = true;
  endCode_ = code;
  // The loop may be waiting for a message: this one makes it look at ended().
  PostMessageA(hwnd_, WM_NULL, 0, 0);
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
  INT_PTR result = FALSE;
  try {
    result = self->dispatch(msg, wp, lp);
  } catch (...) {
    // The window system is C: nothing may unwind through it.
    if (self->modeless_) {
      self->ended_ = true;
      self->endCode_ = -1;
      PostMessageA(hwnd, WM_NULL, 0, 0);
    } else {
      EndDialog(hwnd, -1);
    }
    result = FALSE;
  }
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrA(hwnd, DWLP_USER, 0);
    self->hwnd_ = nullptr;
  }
  return result;
}

INT_PTR Dialog::answer(INT_PTR result) {
  // A dialog procedure's own return value only says whether the message was handled; the sender
  // gets its result from DWLP_MSGRESULT.
  SetWindowLongPtrA(hwnd_, DWLP_MSGRESULT, result);
  return TRUE;
}

INT_PTR Dialog::dispatch(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG:
      return onInitDialog() ? TRUE : FALSE;
    case WM_COMMAND: {
      const int id = LOWORD(wp);
      const int code = HIWORD(wp);
      // onCommand comes first, so a derived class can take IDOK or IDCANCEL itself by returning
      // true.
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
    case WM_NOTIFY: {
      NMHDR* header = reinterpret_cast<NMHDR*>(lp);
      INT_PTR result = 0;
      if (onNotify(static_cast<int>(header->idFrom), header, result)) return answer(result);
      break;
    }
    case WM_CONTEXTMENU: {
      // Signed: on a second monitor left of or above the first, coordinates are negative.
      const POINT at{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
      // A keyboard request has -1 in lp: both words are 0xFFFF, which the casts above turn into
      // (-1, -1).
      if (onContextMenu(reinterpret_cast<HWND>(wp), at)) return TRUE;
      break;
    }
    case WM_SIZE:
      onSize(static_cast<UINT>(wp), LOWORD(lp), HIWORD(lp));
      return FALSE;
    case WM_SYSCOMMAND:
      if (onSysCommand(wp)) return TRUE;
      break;
    case WM_TIMER:
      onTimer(static_cast<UINT_PTR>(wp));
      return TRUE;
    case WM_DESTROY:
      onDestroy();
      return FALSE;
    default:
      break;
  }
  // Reached by messages without a case of their own and by WM_NOTIFY, WM_CONTEXTMENU and
  // WM_SYSCOMMAND when their handlers decline. An unclaimed WM_COMMAND has already returned FALSE
  // and does not come here.
  INT_PTR result = 0;
  if (onMessage(msg, wp, lp, result)) return answer(result);
  return FALSE;
}

}  // namespace appkit
