// Start-up's platform operations on Win32, with the main window over the Install Aide.
#pragma once
#include <string>

#include "desktop/startup.h"
#include "sdk/instaide/install_aide.h"

namespace zn {

class Win32Startup : public StartupPlatform {
 public:
  explicit Win32Startup(InstallAide& aide) : aide_(aide) {}
  ~Win32Startup() override;

  bool startSockets() override;
  std::string loadString(int id) override;
  // Captioned with the program's name (its file name without the extension), with a
  // warning icon.
  void showMessage(const std::string& text) override;
  bool bringToFront(const std::string& caption) override;
  std::string programPath() override;
  void startHidden(const std::string& commandLine) override;
  void enable3dLook() override;
  void runMainWindow() override;

 private:
  InstallAide& aide_;
  bool sockets_ = false;
};

}  // namespace zn
