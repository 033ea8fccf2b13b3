// instaide.dll, the stand-in Install Aide: the handheld users of the desktop, their
// folders and the install queue, kept in the desktop's root folder (desktop_users.h).
// The root is the folder named by the environment variable ZN_DESKTOP_ROOT, or else the
// folder "Desktop" beside this DLL. The users file is read anew by every call.
#include <windows.h>

#include <string>
#include <vector>

#include "platform/instaide/desktop_users.h"
#include "sdk/instaide/instaide_api.h"

namespace {

std::string desktopRoot() {
  char value[MAX_PATH * 2];
  const DWORD n = GetEnvironmentVariableA("ZN_DESKTOP_ROOT", value, sizeof value);
  if (n > 0 && n < sizeof value) return value;

  HMODULE self = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                         GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&desktopRoot), &self);
  char path[MAX_PATH * 2];
  const DWORD len = GetModuleFileNameA(self, path, sizeof path);
  if (len == 0 || len >= sizeof path) return "Desktop";
  std::string folder(path, len);
  folder.erase(folder.find_last_of("\\/") + 1);
  return folder + "Desktop";
}

const zn::DesktopUser* findUser(const std::vector<zn::DesktopUser>& users, const char* name) {
  return name == nullptr ? nullptr : zn::findDesktopUser(users, name);
}

}  // namespace

extern "C" {

int32_t ZN_IAAPI UserCount(void) {
  try {
    return int32_t(zn::readDesktopUsers(desktopRoot()).size());
  } catch (...) {
    return 0;
  }
}

int32_t ZN_IAAPI UserName(int32_t user, char* buffer, int32_t* size) {
  try {
    const std::vector<zn::DesktopUser> users = zn::readDesktopUsers(desktopRoot());
    if (user < 0 || size_t(user) >= users.size()) {
      zn::copyToBuffer("", buffer, size);
      return zn::kAideBadArgument;
    }
    return zn::copyToBuffer(users[size_t(user)].name, buffer, size);
  } catch (...) {
    return zn::kAideBadArgument;
  }
}

int32_t ZN_IAAPI InstallFile(const char* user, const char* path) {
  try {
    if (path == nullptr) return zn::kAideBadArgument;
    const std::vector<zn::DesktopUser> users = zn::readDesktopUsers(desktopRoot());
    const zn::DesktopUser* found = findUser(users, user);
    if (found == nullptr) return zn::kAideNoSuchUser;
    return zn::queueForInstall(found->folder, path);
  } catch (...) {
    return zn::kAideQueueFailed;
  }
}

int32_t ZN_IAAPI UserDirectory(const char* user, char* buffer, int32_t* size) {
  try {
    const std::vector<zn::DesktopUser> users = zn::readDesktopUsers(desktopRoot());
    const zn::DesktopUser* found = findUser(users, user);
    if (found == nullptr) {
      zn::copyToBuffer("", buffer, size);
      return zn::kAideNoSuchUser;
    }
    return zn::copyToBuffer(found->folder, buffer, size);
  } catch (...) {
    return zn::kAideBadArgument;
  }
}

}
