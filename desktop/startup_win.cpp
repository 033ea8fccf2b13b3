/*
 * Carries out the start-up steps with Win32 calls. startSockets leaves its outcome in sockets_,
 * which the destructor reads, so Winsock stays up for as long as this object lives. The main
 * window runs inside runMainWindow, within that lifetime.
 */
#include "desktop/startup_win.h"

#include <winsock2.h>
#include <windows.h>

#include "desktop/install_dialogs_win.h"
#include "desktop/main_window_win.h"
#include "desktop/program_win.h"
#include "lib/appkit/dialog.h"

namespace zn {

Win32Startup::~Win32Startup() {
  // WSACleanup has to pair with a successful WSAStartup only.
  if (sockets_) WSACleanup();
}

bool Win32Startup::startSockets() {
  WSADATA data;
  sockets_ = WSAStartup(MAKEWORD(1, 1), &data) == 0;
  return sockets_;
}

std::string Win32Startup::loadString(int id) { return loadText(id); }

void Win32Startup::showMessage(const std::string& text) {
  std::string name = runningProgramPath();
  // Without a separator npos + 1 wraps to 0 and nothing is erased.
  name.erase(0, name.find_last_of("\\/") + 1);
  const size_t dot = name.rfind('.');
  // A name such as ".exe" stays whole instead of becoming empty.
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  MessageBoxA(nullptr, text.c_str(), name.c_str(), MB_OK | MB_ICONWARNING);
}

bool Win32Startup::bringToFront(const std::string& caption) {
  // The null class matches windows of every class, so message boxes are found too.
  HWND window = FindWindowA(nullptr, caption.c_str());
  if (window == nullptr) return false;
  ShowWindow(window, SW_RESTORE);
  SetForegroundWindow(window);
  return true;
}

std::string Win32Startup::programPath() { return runningProgramPath(); }

void Win32Startup::startHidden(const std::string& commandLine) {
  WinExec(commandLine.c_str(), SW_HIDE);
}

void Win32Startup::enable3dLook() { appkit::initCommonControls(); }

void Win32Startup::runMainWindow() {
  MainWindow window(programPlace(), aide_);
  window.run();
}

}  // namespace zn
