// A desktop of a window test's own: the folder that stands for the desktop's root
// (ZN_DESKTOP_ROOT names it) and the program's folder, both under the test's folder.
#pragma once
#include <windows.h>

#include <filesystem>
#include <string>

#include "desktop/install_offer.h"
#include "tests/support/temp_dir.h"

namespace zntest {

// The desktop's root folder; place gets the program's folder. False when the root could
// not be named.
inline bool makeTestDesktop(TempDir& dir, std::string& root, zn::InstallPlace& place) {
  root = dir.file("Desktop");
  std::filesystem::create_directory(root);
  if (!SetEnvironmentVariableA("ZN_DESKTOP_ROOT", root.c_str())) return false;
  place.programFolder = dir.file("Zennet program") + "\\";
  std::filesystem::create_directory(place.programFolder);
  return true;
}

}  // namespace zntest
