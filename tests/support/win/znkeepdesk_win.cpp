// Holds the Wine prefix's desktop for a test run. A hidden window of its own keeps Wine's
// desktop process running until this program's standard input ends, so that no test
// starts that process (it would hold the test's output open) or meets it closing (Wine
// closes it a second after the last program with a window ends; a program starting at that
// moment can fail to start).
// usage: znkeepdesk < PIPE   (ends when PIPE's writer closes it)
#include <windows.h>

namespace {

DWORD WINAPI watchInput(LPVOID param) {
  const DWORD mainThread = *static_cast<DWORD*>(param);
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  char buf[256];
  DWORD n = 0;
  while (ReadFile(in, buf, sizeof buf, &n, nullptr) && n > 0) {
  }
  PostThreadMessageA(mainThread, WM_QUIT, 0, 0);
  return 0;
}

}  // namespace

int main() {
  // The window gives this thread its message queue before the watcher can post to it.
  HWND window = CreateWindowA("STATIC", "znkeepdesk", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
  if (!window) return 1;
  static DWORD mainThread = GetCurrentThreadId();
  HANDLE watcher = CreateThread(nullptr, 0, watchInput, &mainThread, 0, nullptr);
  if (!watcher) return 1;
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  DestroyWindow(window);
  return 0;
}
