/*
 * Drives a window from inside its own message loop: a private marker message is posted to the
 * window, and handle runs the next step when it comes round. With playNextDialog, a CBT hook
 * subclasses the next dialog that the thread activates, and the script starts once that dialog is
 * shown. A watchdog timer ends a window that stays open too long. The helpers at the end post
 * input, read a window's class and text, and save its picture.
 */
#include "tests/support/win/window_script.h"

#include <cstdio>

namespace zntest {

namespace {

const UINT kMarker = WM_APP + 0x3A1;
const UINT_PTR kWatchdogTimer = 0x5A5A;
const UINT kWatchdogMs = 60000;
// The script of a window attached by playNextDialog, kept with the window.
const char kScriptProp[] = "zntest.WindowScript";

// The script waiting for the next dialog of this thread.
thread_local WindowScript* waiting = nullptr;

}  // namespace

WindowScript::WindowScript(std::vector<Step> steps) : steps_(std::move(steps)) {}

WindowScript::~WindowScript() {
  if (hook_ != nullptr) UnhookWindowsHookEx(hook_);
  if (waiting == this) waiting = nullptr;
  detach();
}

void WindowScript::start(HWND window, std::vector<Step> steps) {
  // A new run of the window: its script starts again.
  steps_ = std::move(steps);
  next_ = 0;
  timedOut_ = false;
  started_ = false;
  start(window);
}

void WindowScript::start(HWND window) {
  // A window that is shown again must not begin its steps anew, so later calls do nothing until a
  // new run clears the flag.
  if (started_) return;
  started_ = true;
  window_ = window;
  // The limit counts from the start of the run, not from the last step: a window still open after
  // 60 seconds times out even if all its steps have run.
  SetTimer(window, kWatchdogTimer, kWatchdogMs, nullptr);
  PostMessageA(window, kMarker, 0, 0);
}

// True means that the message was the script's own and goes no further. With two steps, marker 0
// is answered by marker 1, which runs the first step and posts 0 again; after the second step, the
// next marker 1 finds next_ at 2 and posts nothing, so the script goes quiet.
bool WindowScript::handle(HWND window, UINT msg, WPARAM wp, LPARAM) {
  if (window != window_) return false;
  if (msg == kMarker) {
    // Two hops: messages that the previous step's messages posted in turn come first.
    if (wp == 0) {
      PostMessageA(window, kMarker, 1, 0);
    } else if (next_ < static_cast<int>(steps_.size())) {
      // Counted before it runs, so a step that closes the window is included in the count.
      const int i = next_++;
      steps_[i](window);
      if (IsWindow(window)) PostMessageA(window, kMarker, 0, 0);
    }
    return true;
  }
  if (msg == WM_TIMER && wp == kWatchdogTimer) {
    KillTimer(window, kWatchdogTimer);
    timedOut_ = true;
    if (onTimeout) {
      onTimeout(window);
    } else {
      EndDialog(window, IDABORT);
    }
    return true;
  }
  return false;
}

void WindowScript::playNextDialog() {
  waiting = this;
  hook_ = SetWindowsHookExA(WH_CBT, &WindowScript::cbtHook, nullptr, GetCurrentThreadId());
}

LRESULT CALLBACK WindowScript::cbtHook(int code, WPARAM wp, LPARAM lp) {
  WindowScript* self = waiting;
  if (code == HCBT_ACTIVATE && self != nullptr) {
    HWND hwnd = reinterpret_cast<HWND>(wp);
    if (windowClass(hwnd) == "#32770") {
      // Cleared first, so that this dialog alone takes the script; the hook stays in place until
      // the destructor but ignores later dialogs.
      waiting = nullptr;
      self->attach(hwnd);
    }
  }
  return CallNextHookEx(nullptr, code, wp, lp);
}

void WindowScript::attach(HWND dlg) {
  // The property must be there before the procedure is swapped, because subclassProc finds its
  // script through it.
  SetPropA(dlg, kScriptProp, this);
  oldProc_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(dlg, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WindowScript::subclassProc)));
  // A modal dialog is shown once its queue first runs empty; the steps start then.
  if (IsWindowVisible(dlg)) start(dlg);
}

void WindowScript::detach() {
  if (oldProc_ == nullptr) return;
  if (window_ != nullptr && IsWindow(window_)) {
    SetWindowLongPtrA(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(oldProc_));
    RemovePropA(window_, kScriptProp);
  }
  oldProc_ = nullptr;
}

LRESULT CALLBACK WindowScript::subclassProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* self = static_cast<WindowScript*>(GetPropA(hwnd, kScriptProp));
  if (self == nullptr) return DefWindowProcA(hwnd, msg, wp, lp);
  // Copied because WM_NCDESTROY clears the member, while the last call below still needs the
  // procedure.
  const WNDPROC oldProc = self->oldProc_;
  if (msg == WM_SHOWWINDOW && wp) {
    const LRESULT r = CallWindowProcA(oldProc, hwnd, msg, wp, lp);
    self->start(hwnd);
    return r;
  }
  if (self->handle(hwnd, msg, wp, lp)) return 0;
  if (msg == WM_NCDESTROY) {
    // The window goes: it is given back its own procedure first.
    SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(oldProc));
    RemovePropA(hwnd, kScriptProp);
    self->oldProc_ = nullptr;
  }
  return CallWindowProcA(oldProc, hwnd, msg, wp, lp);
}

void WindowScript::click(HWND dlg, int id) {
  // Posted and not sent: a click that opens another modal dialog would otherwise hold up the step
  // until that dialog closed.
  PostMessageA(GetDlgItem(dlg, id), BM_CLICK, 0, 0);
}

void WindowScript::key(HWND dlg, UINT vk) {
  HWND target = GetFocus();
  postKey(target != nullptr ? target : dlg, vk);
}

void postKey(HWND window, UINT vk) {
  // The scan code goes into bits 16 to 23, and a release also sets bits 30 and 31: Enter with scan
  // code 0x1C gives 0x001C0001 down and 0xC01C0001 up.
  const UINT scan = MapVirtualKeyA(vk, 0);
  PostMessageA(window, WM_KEYDOWN, vk, 1 | (scan << 16));
  PostMessageA(window, WM_KEYUP, vk, 1 | (scan << 16) | 0xC0000000u);
}

void postClick(HWND window, POINT at) {
  const LPARAM where = MAKELPARAM(at.x, at.y);
  PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, where);
  PostMessageA(window, WM_LBUTTONUP, 0, where);
}

std::string windowClass(HWND hwnd) {
  char name[64] = {};
  GetClassNameA(hwnd, name, sizeof name);
  return name;
}

std::string windowText(HWND hwnd) {
  // Holds 255 characters and the closing null; a longer text is cut off.
  char text[256] = {};
  GetWindowTextA(hwnd, text, sizeof text);
  return text;
}

bool saveWindowBitmap(HWND hwnd, const std::string& path) {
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
  // From the window's own drawing surface: what the screen shows may lag behind it.
  HDC source = GetWindowDC(hwnd);
  HDC mem = CreateCompatibleDC(source);
  HBITMAP bmp = CreateDIBSection(source, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool ok = false;
  if (bmp != nullptr) {
    HGDIOBJ old = SelectObject(mem, bmp);
    ok = BitBlt(mem, 0, 0, w, h, source, 0, 0, SRCCOPY) != 0;
    // GDI may batch its calls, and the pixels are read straight from memory below, so the copy has
    // to be finished first.
    GdiFlush();
    SelectObject(mem, old);
  }
  if (ok) {
    // BMP rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes, and (15 + 3) & ~3
    // makes 16.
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
    // A failed close counts as a failure too, since buffered bytes may be written only then.
    if (f != nullptr) ok = (std::fclose(f) == 0) && ok;
  }
  if (bmp != nullptr) DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(hwnd, source);
  return ok;
}

}  // namespace zntest
