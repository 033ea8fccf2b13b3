// The stand-in Install Aide's store, portable: the handheld users of a desktop, listed in
// a file in the desktop's root folder, their folders, and each user's queue of files to
// install, which HotSync.exe empties into the handheld at the user's next HotSync.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zn {

// "<root>\handheld-users.txt", one user per line: "name" or "name<TAB>folder". A folder
// that is not a full path lies under the root; without one the user's folder is
// "<root>\name". Empty lines are passed over; lines end in LF or CR LF.
constexpr char kDesktopUsersFile[] = "handheld-users.txt";

struct DesktopUser {
  std::string name;
  std::string folder;  // without a trailing separator
};

// The users in file order; none when the file is missing.
std::vector<DesktopUser> readDesktopUsers(const std::string& root);
// The first user of that name, or nullptr.
const DesktopUser* findDesktopUser(const std::vector<DesktopUser>& users, const std::string& name);

// The stand-in's results.
enum : int32_t {
  kAideOk = 0,
  kAideBadArgument = 1,     // a null pointer, a size below 1, a user number out of range
  kAideNoSuchUser = 2,      // no user of that name
  kAideUnreadableFile = 3,  // the file to install cannot be read
  kAideQueueFailed = 4,     // the user's queue cannot be written
  kAideTextCut = 5,         // the buffer was too small: the text is cut to fit
};

// The queue of a user: user folder + "\Install".
std::string installQueueFolder(const std::string& userFolder);
// Copies the file at path into the user's queue under its own name, creating the user's
// folder and the queue folder (one level each) when missing. The copy appears whole.
int32_t queueForInstall(const std::string& userFolder, const std::string& path);

// Copies text into a buffer of *size bytes, cut to fit and NUL-terminated; *size becomes
// the bytes the whole text needs with its NUL. kAideTextCut when it did not fit.
int32_t copyToBuffer(const std::string& text, char* buffer, int32_t* size);

}  // namespace zn
