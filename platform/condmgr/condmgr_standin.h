// The stand-in Conduit Manager's registrations as HotSync.exe reads them, and the calls
// only the stand-ins make. Registrations are kept in the registry under
// HKEY_CURRENT_USER\<conduitManagerKey()>\Conduits\<creator>.
#pragma once
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "sdk/condmgr/condmgr_api.h"

namespace zn {

// The stand-in's key under HKEY_CURRENT_USER: the environment variable ZN_CONDMGR_KEY when
// set (tests keep apart that way), else "Software\StandIn\Conduit Manager".
inline std::string conduitManagerKey() {
  char value[512];
  const DWORD n = GetEnvironmentVariableA("ZN_CONDMGR_KEY", value, sizeof value);
  if (n > 0 && n < sizeof value) return value;
  return "Software\\StandIn\\Conduit Manager";
}
inline std::string conduitsKey() { return conduitManagerKey() + "\\Conduits"; }
// Values of a registration's key.
constexpr char kConduitTypeValue[] = "Type";          // REG_DWORD
constexpr char kConduitFileValue[] = "File";          // REG_SZ
constexpr char kConduitNameValue[] = "Name";          // REG_SZ
constexpr char kConduitTitleValue[] = "Title";        // REG_SZ
constexpr char kConduitPriorityValue[] = "Priority";  // REG_DWORD
// Under conduitManagerKey(): HotSync Manager's full path, REG_SZ.
constexpr char kHotSyncPathValue[] = "HotSync Path";

// Results of the stand-in.
constexpr int32_t kCmNotRegistered = -1001;
constexpr int32_t kCmAlreadyRegistered = -1002;
constexpr int32_t kCmBadArgument = -1003;
constexpr int32_t kCmRegistryError = -1004;
constexpr int32_t kCmBufferTooSmall = -1005;
constexpr int32_t kCmNoHotSyncPath = -1006;

struct ConduitRegistration {
  std::string creator;
  std::string file;
  uint32_t priority = 0;
};

// Every registration that names a conduit file, by priority (then creator).
inline std::vector<ConduitRegistration> registeredConduits() {
  std::vector<ConduitRegistration> found;
  HKEY all = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, conduitsKey().c_str(), 0, KEY_READ, &all) != ERROR_SUCCESS)
    return found;
  char creator[256];
  for (DWORD i = 0;; ++i) {
    DWORD length = sizeof creator;
    if (RegEnumKeyExA(all, i, creator, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    HKEY one = nullptr;
    if (RegOpenKeyExA(all, creator, 0, KEY_READ, &one) != ERROR_SUCCESS) continue;
    ConduitRegistration r;
    r.creator = creator;
    char file[2048] = "";
    DWORD type = 0, size = sizeof file - 1;
    if (RegQueryValueExA(one, kConduitFileValue, nullptr, &type, reinterpret_cast<BYTE*>(file),
                         &size) == ERROR_SUCCESS &&
        type == REG_SZ)
      r.file = file;
    DWORD priority = 0;
    size = sizeof priority;
    if (RegQueryValueExA(one, kConduitPriorityValue, nullptr, &type,
                         reinterpret_cast<BYTE*>(&priority), &size) == ERROR_SUCCESS &&
        type == REG_DWORD)
      r.priority = priority;
    RegCloseKey(one);
    if (!r.file.empty()) found.push_back(r);
  }
  RegCloseKey(all);
  std::sort(found.begin(), found.end(), [](const ConduitRegistration& a, const ConduitRegistration& b) {
    return a.priority != b.priority ? a.priority < b.priority : a.creator < b.creator;
  });
  return found;
}

}  // namespace zn

extern "C" {
// HotSync Manager records its own path for CmHotSyncPath.
int32_t ZN_CMAPI ZnCmSetHotSyncPath(const char* path);  // @200
}
