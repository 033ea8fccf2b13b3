/*
 * Runs scripted steps inside a modal dialog on the thread that opens it. The constructor sets a
 * hook for that thread; the first dialog to be activated is subclassed, and once it is shown a
 * marker message travels through its queue and runs one step per round trip. The script object
 * must therefore exist before the dialog is opened and stay alive until it closes. A timer ends a
 * dialog whose steps do not close it.
 */
#include "tests/conduit/action/dialog_script_win.h"

#include <cstdio>

namespace zntest {

namespace {

const UINT kMarker = WM_APP + 0x3A1;
const UINT_PTR kWatchdogTimer = 0x5A5A;
// A script that stalls (a step that never ends the dialog) ends it after this long, so
// that a failing test reports instead of hanging.
const UINT kWatchdogMs = 60000;

// The system's callbacks carry no pointer to the object, so they find it here. One script per
// thread can be active: a second one takes the place of the first.
thread_local DialogScript* current = nullptr;

}  // namespace

DialogScript::DialogScript(std::vector<Step> steps) : steps_(std::move(steps)) {
  current = this;
  hook_ = SetWindowsHookExA(WH_CBT, &DialogScript::cbtHook, nullptr, GetCurrentThreadId());
}

DialogScript::~DialogScript() {
  if (hook_ != nullptr) UnhookWindowsHookEx(hook_);
  // The window may outlive the script; its old procedure is put back so that messages no longer
  // reach subclassProc.
  if (dlg_ != nullptr && IsWindow(dlg_) && oldProc_ != nullptr) {
    SetWindowLongPtrA(dlg_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(oldProc_));
  }
  if (current == this) current = nullptr;
}

LRESULT CALLBACK DialogScript::cbtHook(int code, WPARAM wp, LPARAM lp) {
  DialogScript* self = current;
  // dlg_ stays set after the dialog closes, so later dialogs, message boxes included, are left
  // alone.
  if (code == HCBT_ACTIVATE && self != nullptr && self->dlg_ == nullptr) {
    HWND hwnd = reinterpret_cast<HWND>(wp);
    if (windowClass(hwnd) == "#32770") self->attach(hwnd);
  }
  return CallNextHookEx(nullptr, code, wp, lp);
}

void DialogScript::attach(HWND dlg) {
  dlg_ = dlg;
  oldProc_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(dlg, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DialogScript::subclassProc)));
  SetTimer(dlg, kWatchdogTimer, kWatchdogMs, nullptr);
  // A modal dialog is shown once its queue first runs empty; the steps start then.
  if (IsWindowVisible(dlg)) start();
}

void DialogScript::start() {
  if (started_) return;
  started_ = true;
  PostMessageA(dlg_, kMarker, 0, 0);
}

LRESULT CALLBACK DialogScript::subclassProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  DialogScript* self = current;
  if (self == nullptr || hwnd != self->dlg_) return DefWindowProcA(hwnd, msg, wp, lp);
  if (msg == kMarker) {
    // Two hops: messages that the previous step's messages posted in turn come first.
    if (wp == 0) {
      // A posted click is handled before marker 0, and whatever its handling posted is queued
      // before marker 1, which runs the next step.
      PostMessageA(hwnd, kMarker, 1, 0);
    } else if (self->next_ < static_cast<int>(self->steps_.size())) {
      // Advanced before the call, so stepsRun counts a step that closes the dialog.
      const int i = self->next_++;
      self->steps_[i](hwnd);
      if (IsWindow(hwnd)) PostMessageA(hwnd, kMarker, 0, 0);
    }
    return 0;
  }
  if (msg == WM_SHOWWINDOW && wp) {
    // The dialog handles the message first; the first marker is queued after that.
    const LRESULT r = CallWindowProcA(self->oldProc_, hwnd, msg, wp, lp);
    self->start();
    return r;
  }
  if (msg == WM_TIMER && wp == kWatchdogTimer) {
    // A window timer repeats until it is killed.
    KillTimer(hwnd, kWatchdogTimer);
    self->timedOut_ = true;
    EndDialog(hwnd, IDABORT);
    return 0;
  }
  return CallWindowProcA(self->oldProc_, hwnd, msg, wp, lp);
}

void DialogScript::click(HWND dlg, int id) {
  PostMessageA(GetDlgItem(dlg, id), BM_CLICK, 0, 0);
}

void DialogScript::key(HWND dlg, UINT vk) {
  HWND target = GetFocus();
  if (target == nullptr) target = dlg;
  const UINT scan = MapVirtualKeyA(vk, 0);
  // Bits 0-15 hold the repeat count and bits 16-23 the scan code; key up also sets bits 30 and 31.
  // Tab, scan code 0x0F, gives 0x000F0001 and 0xC00F0001. Posting lets the dialog's message loop
  // see the key, which Tab, Enter and Esc need.
  PostMessageA(target, WM_KEYDOWN, vk, 1 | (scan << 16));
  PostMessageA(target, WM_KEYUP, vk, 1 | (scan << 16) | 0xC0000000u);
}

std::string windowClass(HWND hwnd) {
  char name[64] = {};
  GetClassNameA(hwnd, name, sizeof name);
  return name;
}

std::string windowText(HWND hwnd) {
  char text[256] = {};
  GetWindowTextA(hwnd, text, sizeof text);
  return text;
}

bool saveWindowBitmap(HWND hwnd, const std::string& path) {
  // The pixels are copied from the screen, so pending painting has to be finished first.
  RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
  RECT r;
  if (!GetWindowRect(hwnd, &r)) return false;
  const int w = r.right - r.left;
  const int h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return false;

  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = h;  // bottom-up, as a BMP file keeps it
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool ok = false;
  if (bmp != nullptr) {
    HGDIOBJ old = SelectObject(mem, bmp);
    ok = BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY) != 0;
    // GDI may batch the copy; it must be complete before bits is read directly.
    GdiFlush();
    SelectObject(mem, old);
  }
  if (ok) {
    // BMP rows are padded to a multiple of 4 bytes: a width of 5 gives 15 bytes, stored as 16.
    const DWORD stride = (static_cast<DWORD>(w) * 3 + 3) & ~3u;
    const DWORD imageSize = stride * static_cast<DWORD>(h);
    BITMAPFILEHEADER file = {};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof info.bmiHeader;
    file.bfSize = file.bfOffBits + imageSize;
    info.bmiHeader.biSizeImage = imageSize;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ok = f != nullptr && std::fwrite(&file, sizeof file, 1, f) == 1 &&
         std::fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, f) == 1 &&
         std::fwrite(bits, imageSize, 1, f) == 1;
    // Buffered data may only be written on closing, so a failed close counts as a failed save.
    if (f != nullptr) ok = (std::fclose(f) == 0) && ok;
  }
  if (bmp != nullptr) DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return ok;
}

}  // namespace zntest
