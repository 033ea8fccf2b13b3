// The Install Aide as the desktop program's core sees it: the handheld users of the
// desktop, their folders, and the queue of files to install at a user's next HotSync.
// desktop/installaide/ binds it to instaide.dll; tests put in fakes.
#pragma once
#include <cstdint>
#include <string>

namespace zn {

class InstallAide {
 public:
  virtual ~InstallAide() = default;
  // The number of handheld users; 0 or less: none.
  virtual int32_t userCount() = 0;
  // The name of user `index` (0 .. count - 1) as a buffer of kUserNameSize bytes holds it.
  virtual std::string userName(int32_t index) = 0;
  // 0 when the file (a full path) is queued for the named user's next HotSync.
  virtual int32_t installFile(const std::string& user, const std::string& path) = 0;
  // The user's data folder without a trailing "\", as a buffer of kUserFolderSize bytes
  // holds it.
  virtual std::string userDirectory(const std::string& user) = 0;
};

// The buffers the program hands to the library.
constexpr int32_t kUserNameSize = 100;
constexpr int32_t kUserFolderSize = 256;

}  // namespace zn
