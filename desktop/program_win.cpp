#include "desktop/program_win.h"

#include <vector>

#include "lib/appkit/dialog.h"

namespace zn {

HINSTANCE zensetModule() { return appkit::linkingModule(); }

std::string loadText(int id) {
  char text[1024] = {};
  const int n = LoadStringA(zensetModule(), UINT(id), text, sizeof text);
  return n > 0 ? std::string(text, size_t(n)) : std::string();
}

std::string runningProgramPath() {
  // Long paths are cut by a small buffer without an error: grown until the path fits.
  for (DWORD size = MAX_PATH; size <= 32768 * 2; size *= 2) {
    std::vector<char> path(size);
    const DWORD n = GetModuleFileNameA(nullptr, path.data(), size);
    if (n == 0) return std::string();
    if (n < size) return std::string(path.data(), n);
  }
  return std::string();
}

}  // namespace zn
