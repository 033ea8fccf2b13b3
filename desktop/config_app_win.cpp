// Zenset.exe: the application object and the program's entry.
#include <windows.h>

#include "desktop/installaide/install_aide_win.h"
#include "desktop/startup.h"
#include "desktop/startup_win.h"
#include "lib/appkit/app.h"

namespace {

// Exit codes: 0 after the main window, and when a running instance was brought to the
// front instead; 1 when Windows Sockets cannot be started.
constexpr int kExitSocketsFailed = 1;

class ConfigApp : public appkit::Application {
 protected:
  // Runs the whole program; false: no message loop after it.
  bool initInstance() override {
    zn::InstallAideLibrary aide;
    zn::Win32Startup platform(aide);
    if (zn::runStartup(platform) == zn::StartupEnd::socketsFailed) exitCode_ = kExitSocketsFailed;
    return false;
  }
  int exitInstance() override { return exitCode_; }

 private:
  int exitCode_ = 0;
};

ConfigApp theApp;

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) { return theApp.run(instance); }
