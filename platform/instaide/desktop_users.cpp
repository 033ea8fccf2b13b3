/*
 * Turns a text list of users into names and folders, and places copies of files in a user's
 * install queue. Callers read the list, look a user up by name and pass that user's folder on to
 * the queueing function; no state is kept between calls. Failures come back as an empty list, a
 * null pointer or a kAide code.
 */
#include "platform/instaide/desktop_users.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "lib/base/files.h"
#include "lib/base/system.h"

namespace zn {

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool isFullPath(const std::string& p) {
  if (!p.empty() && isSeparator(p[0])) return true;
  return p.size() >= 2 && p[1] == ':' &&
         ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
}

std::string join(const std::string& folder, const std::string& name) {
  // An empty folder yields the bare name, and a root such as "C:\" gets no second separator.
  if (folder.empty() || isSeparator(folder.back())) return folder + name;
  return folder + "\\" + name;
}

// Keeps the separator where it carries meaning: "C:\\" shrinks to "C:\" and a lone "\" stays,
// while "C:\Ann\" becomes "C:\Ann".
std::string withoutTrailingSeparators(std::string p) {
  while (p.size() > 1 && isSeparator(p.back()) && !(p.size() == 3 && p[1] == ':')) p.pop_back();
  return p;
}

bool makeFolder(const std::string& folder) {
  std::error_code ec;
  std::filesystem::create_directory(hostPath(folder), ec);
  // create_directory reports no error for a folder that is already there, so success is judged by
  // the error code and the folder's presence, not by its return value.
  return !ec && std::filesystem::is_directory(hostPath(folder), ec);
}

}  // namespace

std::vector<DesktopUser> readDesktopUsers(const std::string& root) {
  std::vector<DesktopUser> users;
  std::string text;
  if (!readWholeFile(join(root, kDesktopUsersFile), text)) return users;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    DesktopUser user;
    const size_t tab = line.find('\t');
    user.name = line.substr(0, tab);
    const std::string folder = tab == std::string::npos ? std::string() : line.substr(tab + 1);
    if (folder.empty()) {
      user.folder = join(root, user.name);
    } else {
      user.folder = isFullPath(folder) ? folder : join(root, folder);
    }
    user.folder = withoutTrailingSeparators(user.folder);
    users.push_back(user);
  }
  return users;
}

const DesktopUser* findDesktopUser(const std::vector<DesktopUser>& users, const std::string& name) {
  // The result points into the caller's vector and is valid only while that vector lives
  // unchanged.
  for (const DesktopUser& u : users)
    if (u.name == name) return &u;
  return nullptr;
}

std::string installQueueFolder(const std::string& userFolder) { return join(userFolder, "Install"); }

int32_t queueForInstall(const std::string& userFolder, const std::string& path) {
  const size_t cut = path.find_last_of("\\/");
  const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  if (name.empty()) return kAideBadArgument;
  // Read before the folders are made, so an unreadable file leaves no empty queue behind.
  std::string content;
  if (!readWholeFile(path, content)) return kAideUnreadableFile;
  const std::string queue = installQueueFolder(userFolder);
  if (!makeFolder(userFolder) || !makeFolder(queue)) return kAideQueueFailed;
  // Written beside the queue and renamed into it: HotSync.exe never takes half a file.
  if (!replaceFile(join(queue, name), content, join(userFolder, name + ".queued"))) {
    return kAideQueueFailed;
  }
  return kAideOk;
}

int32_t copyToBuffer(const std::string& text, char* buffer, int32_t* size) {
  if (buffer == nullptr || size == nullptr || *size < 1) return kAideBadArgument;
  // One byte is kept for the NUL: "Palmer" with *size 5 copies "Palm", sets *size to 7 and returns
  // kAideTextCut.
  const size_t room = size_t(*size) - 1;
  const size_t n = text.size() < room ? text.size() : room;
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  const bool whole = n == text.size();
  *size = text.size() < size_t(INT32_MAX) ? int32_t(text.size() + 1) : INT32_MAX;
  return whole ? kAideOk : kAideTextCut;
}

}  // namespace zn
