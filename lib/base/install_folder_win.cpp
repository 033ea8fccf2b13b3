// The installed system's folder, as the conduit and the installer read it.
#include <windows.h>

#include <vector>

#include "lib/base/install_names.h"

namespace zn {

std::string installFolderFromRegistry() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kAppPathsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return std::string();
  }
  std::string folder;
  // Sized by a first query; a value that grows in between is asked for again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExA(key, kAppPathsValue, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_SZ) {
      break;
    }
    std::vector<char> buffer(size + 1, '\0');
    DWORD got = size;
    const LONG r = RegQueryValueExA(key, kAppPathsValue, nullptr, &type,
                                    reinterpret_cast<BYTE*>(buffer.data()), &got);
    if (r == ERROR_MORE_DATA) continue;
    if (r == ERROR_SUCCESS && type == REG_SZ) {
      // The stored bytes need not end in a NUL; the spare byte ends them.
      folder.assign(buffer.data());
    }
    break;
  }
  RegCloseKey(key);
  return folder;
}

}  // namespace zn
