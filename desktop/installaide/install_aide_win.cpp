#include "desktop/installaide/install_aide_win.h"

#include "sdk/instaide/instaide_api.h"

namespace zn {

int32_t InstallAideLibrary::userCount() { return UserCount(); }

// The results of the name and folder calls are not looked at: the buffer holds what the
// library put there, an empty text when it put nothing.
std::string InstallAideLibrary::userName(int32_t index) {
  char buffer[kUserNameSize] = {};
  int32_t size = kUserNameSize;
  UserName(index, buffer, &size);
  buffer[kUserNameSize - 1] = '\0';
  return buffer;
}

int32_t InstallAideLibrary::installFile(const std::string& user, const std::string& path) {
  return InstallFile(user.c_str(), path.c_str());
}

std::string InstallAideLibrary::userDirectory(const std::string& user) {
  char buffer[kUserFolderSize] = {};
  int32_t size = kUserFolderSize;
  UserDirectory(user.c_str(), buffer, &size);
  buffer[kUserFolderSize - 1] = '\0';
  return buffer;
}

}  // namespace zn
