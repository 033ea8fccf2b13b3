// _znsetup.exe: registers the conduit with the Conduit Manager and restarts HotSync
// Manager so that it loads the conduit. No window and no message box in any case; the
// exit code is the registration's result.
#include <windows.h>

#include <ctime>

#include "installer/register_conduit.h"
#include "lib/base/install_names.h"
#include "sdk/condmgr/condmgr_api.h"

namespace {

constexpr char kHotSyncWindowClass[] = "KittyHawk";
constexpr UINT kQuitHotSyncMessage = 48837;

class LinkedConduitManager : public zn::ConduitManager {
 public:
  int32_t unregisterCreator(const char* creator) override { return CmEndRegistration(creator); }
  int32_t registerCreator(const char* creator, int32_t type) override {
    return CmRegisterCreator(creator, type);
  }
  int32_t setConduitFile(const char* creator, const char* path) override {
    return CmSetConduitFile(creator, path);
  }
  int32_t setName(const char* creator, const char* name) override {
    return CmSetConduitName(creator, name);
  }
  int32_t setTitle(const char* creator, const char* title) override {
    return CmSetConduitTitle(creator, title);
  }
  int32_t setPriority(const char* creator, int32_t priority) override {
    return CmSetConduitPriority(creator, priority);
  }
  int32_t hotSyncPath(char* buffer, int32_t* size) override { return CmHotSyncPath(buffer, size); }
};

class WindowsSystem : public zn::InstallerSystem {
 public:
  std::string installFolder() override { return zn::installFolderFromRegistry(); }
  bool hotSyncWindowExists() override { return FindWindowA(kHotSyncWindowClass, nullptr) != nullptr; }
  void askHotSyncToQuit() override {
    if (HWND hotSync = FindWindowA(kHotSyncWindowClass, nullptr))
      SendMessageA(hotSync, kQuitHotSyncMessage, 1, 0);
  }
  std::time_t now() override { return std::time(nullptr); }
  void sleepMs(int ms) override { Sleep(DWORD(ms)); }
  bool startProgram(const std::string& path, int waitMs) override {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWDEFAULT;
    PROCESS_INFORMATION process = {};
    // The program is named on its own and given no command line, so that blanks in its
    // folder cannot make another program start.
    if (!CreateProcessA(path.c_str(), nullptr, nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS,
                        nullptr, nullptr, &startup, &process))
      return false;
    WaitForInputIdle(process.hProcess, DWORD(waitMs));
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
  }
};

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  LinkedConduitManager manager;
  WindowsSystem system;
  return int(zn::registerConduitAndRestart(manager, system));
}
