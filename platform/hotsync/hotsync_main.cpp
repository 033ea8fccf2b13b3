// HotSync.exe, the stand-in HotSync Manager (see command_line.h for its command lines).
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/hotsync/actions.h"
#include "platform/hotsync/command_line.h"
#include "platform/hotsync/conduit_api.h"
#include "platform/condmgr/condmgr_standin.h"
#include "platform/hslog/hslog20_standin.h"
#include "platform/syncmgr/sync20_standin.h"
#include "sdk/instaide/instaide_api.h"

namespace {

constexpr UINT kQuitMessage = 48837;
constexpr int kExitBadCommandLine = ERROR_INVALID_PARAMETER;  // 87
// syncConduit returns this code or the next in place of a conduit's result, and runSync ends the
// HotSync on either.
constexpr int kExitConduitNotLoaded = ERROR_MOD_NOT_FOUND;    // 126
constexpr int kExitConduitIncomplete = ERROR_PROC_NOT_FOUND;  // 127

// The log's result is dropped on purpose of flow: a HotSync goes on even when a line cannot be
// written.
void note(const std::string& text) { ZnLogAddHotSyncEntry(text.c_str(), -1, 0); }

// Quitting takes two steps: the quit message destroys the window, and the WM_DESTROY that follows
// posts WM_QUIT, which ends the loop in runResident. Closing the window in the usual way joins at
// the second step, since DefWindowProcA answers WM_CLOSE by destroying it.
LRESULT CALLBACK residentProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == kQuitMessage) {
    DestroyWindow(hwnd);
    return 0;
  }
  if (msg == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

int runResident() {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  // The Conduit Manager tells installers where HotSync Manager is, to start it again.
  char self[MAX_PATH * 2];
  const DWORD n = GetModuleFileNameA(nullptr, self, sizeof self);
  // GetModuleFileNameA returns 0 on failure and the buffer size when it had to cut the path, so
  // only a whole path is recorded.
  if (n > 0 && n < sizeof self) ZnCmSetHotSyncPath(self);
  WNDCLASSA wc{};
  wc.lpfnWndProc = residentProc;
  wc.hInstance = instance;
  wc.lpszClassName = "KittyHawk";
  if (!RegisterClassA(&wc)) return int(GetLastError());
  // Created without WS_VISIBLE and never shown: the window is there to be found by its class name
  // and to receive messages.
  HWND hwnd = CreateWindowA("KittyHawk", "HotSync Manager", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                            CW_USEDEFAULT, 200, 100, nullptr, nullptr, instance, nullptr);
  if (!hwnd) return int(GetLastError());
  MSG msg;
  // GetMessageA returns 0 for WM_QUIT and -1 on an error; testing for more than 0 ends the loop on
  // both.
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return 0;
}

std::string join(const std::string& folder, const std::string& name) {
  if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) return folder + name;
  return folder + "\\" + name;
}

// Files queued in the user's Install folder go to the handheld and leave the queue.
void installQueuedFiles(const zn::HotSyncCommand& c) {
  std::string queue = join(c.userFolder, "Install");
  WIN32_FIND_DATAA fd;
  HANDLE find = FindFirstFileA(join(queue, "*").c_str(), &fd);
  // No Install folder means nothing is queued, which is not an error.
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    // This also passes over the "." and ".." entries that the "*" pattern finds.
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    std::string from = join(queue, fd.cFileName), to = join(c.handheld, fd.cFileName);
    // FALSE lets the copy replace a file of the same name on the handheld. The queued file is
    // deleted only after its copy succeeded, so one that could not be copied stays queued for the
    // next HotSync.
    if (CopyFileA(from.c_str(), to.c_str(), FALSE) && DeleteFileA(from.c_str()))
      note(std::string("Installed ") + fd.cFileName);
    else
      ZnLogAddHotSyncEntry((std::string("Could not install ") + fd.cFileName).c_str(), 22, 0);
  } while (FindNextFileA(find, &fd));
  FindClose(find);
}

// One conduit's part of a HotSync: loaded, asked for its name, version and information,
// and run with OpenConduit.
int syncConduit(const zn::HotSyncCommand& c, const std::string& file) {
  HMODULE conduit = LoadLibraryA(file.c_str());
  if (!conduit) {
    ZnLogAddHotSyncEntry(("Could not load conduit " + file).c_str(), 22, 0);
    return kExitConduitNotLoaded;
  }
  auto getName = reinterpret_cast<ZnGetConduitNameFn>(GetProcAddress(conduit, "GetConduitName"));
  auto getVersion =
      reinterpret_cast<ZnGetConduitVersionFn>(GetProcAddress(conduit, "GetConduitVersion"));
  auto getInfo = reinterpret_cast<ZnGetConduitInfoFn>(GetProcAddress(conduit, "GetConduitInfo"));
  auto open = reinterpret_cast<ZnOpenConduitFn>(GetProcAddress(conduit, "OpenConduit"));
  // All four exports are checked before the first is called, so a library lacking one is unloaded
  // without any of them having run.
  if (!getName || !getVersion || !getInfo || !open) {
    ZnLogAddHotSyncEntry(("Not a conduit: " + file).c_str(), 22, 0);
    FreeLibrary(conduit);
    return kExitConduitIncomplete;
  }

  char name[256] = {};
  getName(name, sizeof name);
  // The last byte is set whatever the conduit wrote, so name is always terminated. It matters
  // beyond the log, being the key under which the stored action is looked up.
  name[sizeof name - 1] = '\0';
  uint32_t version = getVersion();
  char infoName[256] = {};
  uint32_t infoSize = sizeof infoName;
  ZnConduitNameRequest request{1, 80, {0, 0}};
  int32_t infoResult = getInfo(kConduitInfoName, &request, infoName, &infoSize);
  infoName[sizeof infoName - 1] = '\0';
  uint32_t defaultAction = 0, classLibrary = 0, four = 4;
  int32_t actionResult = getInfo(kConduitInfoDefaultAction, nullptr, &defaultAction, &four);
  // The size is passed by pointer and the call before may have changed it, so it is set again.
  four = 4;
  int32_t libraryResult = getInfo(kConduitInfoClassLibraryVersion, nullptr, &classLibrary, &four);
  char line[600];
  std::snprintf(line, sizeof line,
                "Conduit %s version %u; info name %s (%d), default action %u (%d), "
                "class library %u (%d)",
                name, unsigned(version), infoName, int(infoResult), unsigned(defaultAction),
                int(actionResult), unsigned(classLibrary), int(libraryResult));
  note(line);

  // A sync type from the command line bypasses the store, leaving a pending next-only choice for a
  // later HotSync. takeSyncType uses that choice up, so it is called just once for a conduit's
  // run.
  int32_t syncType = c.syncType ? *c.syncType : zn::takeSyncType(c.userFolder, name);
  ZnSyncPropertiesRecord props;
  // Zeroing clears the reserved fields and also terminates path, since strncpy below copies at
  // most 1023 of its 1024 bytes.
  std::memset(&props, 0, sizeof props);
  props.syncType = syncType;
  std::string path = zn::conduitFolderPath(c.userFolder);
  std::strncpy(props.path, path.c_str(), sizeof props.path - 1);
  // The conduit's folder exists before its first HotSync.
  CreateDirectoryA(path.c_str(), nullptr);
  // On input n is the buffer's size including the NUL. The name is that of the Windows account,
  // not the one given with --user, and is left empty when the call fails.
  DWORD n = sizeof props.userName;
  if (!GetUserNameA(props.userName, &n)) props.userName[0] = '\0';
  note("OpenConduit sync type " + std::to_string(syncType) + " path " + props.path);

  int32_t result = open(nullptr, &props);
  note("OpenConduit returned " + std::to_string(result));
  // The library stays loaded until OpenConduit has returned and its result, a plain number, is in
  // hand.
  FreeLibrary(conduit);
  return result;
}

// The conduits of a HotSync: the one named on the command line, else every conduit
// registered with the Conduit Manager, by priority.
std::vector<std::string> conduitFiles(const zn::HotSyncCommand& c) {
  if (!c.conduit.empty()) return {c.conduit};
  std::vector<std::string> files;
  // The list comes already sorted, and registrations without a file are left out of it.
  for (const zn::ConduitRegistration& r : zn::registeredConduits()) files.push_back(r.file);
  return files;
}

int runSync(const zn::HotSyncCommand& c) {
  // The log file is set first because entries made without one are dropped. The handheld is set
  // before queued files are installed and the conduits run.
  ZnLogSetFile(c.logFile.c_str());
  note("HotSync started");
  ZnSyncSetHandheld(c.handheld.c_str());
  char setupError[512];
  if (ZnSyncSetupError(setupError, sizeof setupError) > 0)
    ZnLogAddHotSyncEntry((std::string("Handheld: ") + setupError).c_str(), 22, 0);
  installQueuedFiles(c);

  const std::vector<std::string> files = conduitFiles(c);
  if (files.empty()) note("No conduit registered");
  int result = 0;
  for (const std::string& file : files) {
    result = syncConduit(c, file);
    // Only these two codes end the loop early; after any other result the next conduit still runs.
    if (result == kExitConduitNotLoaded || result == kExitConduitIncomplete) {
      // The handheld is released on this early way out too, so databases left open by conduits
      // that already ran are written back.
      ZnSyncSetHandheld(nullptr);
      return result;
    }
  }
  note("Sync Manager yields " + std::to_string(ZnSyncYieldCount()));
  // Databases the conduits left open are written back now.
  ZnSyncSetHandheld(nullptr);
  // Logged before the file is taken away, or the entry would be lost.
  note("HotSync ended");
  ZnLogSetFile(nullptr);
  return result;
}

// The conduit's action dialog; the choice it returns with OK is kept for this user.
int runConfigure(const zn::HotSyncCommand& c) {
  const std::vector<std::string> files = conduitFiles(c);
  // Configuring needs a conduit to open, so an empty list is an error here, while runSync only
  // notes it.
  if (files.empty()) return kExitConduitNotLoaded;
  HMODULE conduit = LoadLibraryA(files.front().c_str());
  if (!conduit) return kExitConduitNotLoaded;
  auto getName = reinterpret_cast<ZnGetConduitNameFn>(GetProcAddress(conduit, "GetConduitName"));
  auto configure =
      reinterpret_cast<ZnConfigureConduitFn>(GetProcAddress(conduit, "ConfigureConduit"));
  if (!getName || !configure) {
    FreeLibrary(conduit);
    return kExitConduitIncomplete;
  }
  char name[256] = {};
  getName(name, sizeof name);
  name[sizeof name - 1] = '\0';

  // The action the next HotSync would run.
  const zn::HotSyncAction current = zn::loadAction(c.userFolder, name);
  ZnSyncPreferenceRecord prefs;
  std::memset(&prefs, 0, sizeof prefs);
  std::strncpy(prefs.userFolder, c.userFolder.c_str(), sizeof prefs.userFolder - 1);
  // With kind none set beforehand, a conduit that returns 0 without filling in the record leaves
  // the stored action as it is.
  prefs.preferenceKind = zn::kPreferenceNone;
  // Read through loadAction, since takeSyncType would use up the next-only choice just by opening
  // the dialog. With default 0 and next-only 6 stored, the dialog starts from 6.
  prefs.syncType = current.hasNextOnly ? current.nextSyncType : current.defaultSyncType;

  int32_t result = configure(&prefs);
  // A choice is stored only when the conduit returned 0; any other result passes through
  // unchanged. If storing fails, the write error becomes the exit code.
  if (result == 0 && !zn::applyPreference(c.userFolder, name, prefs.preferenceKind, prefs.syncType))
    result = ERROR_WRITE_FAULT;
  FreeLibrary(conduit);
  return result;
}

// A user named on the command line: the folder the Install Aide gives for that name.
bool resolveUser(zn::HotSyncCommand& c) {
  if (c.user.empty()) return true;
  char folder[MAX_PATH * 2] = {};
  int32_t size = sizeof folder;
  // An empty folder counts as a failure too, because the paths built from it would not lie in any
  // user's folder.
  if (UserDirectory(c.user.c_str(), folder, &size) != 0 || folder[0] == '\0') return false;
  c.userFolder = folder;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  zn::HotSyncCommand command;
  std::string error;
  if (!zn::parseHotSyncCommand(args, command, error)) {
    std::fprintf(stderr,
                 "HotSync: %s\nusage: HotSync.exe [sync --user-folder DIR --handheld DIR "
                 "--log FILE --conduit DLL [--sync-type N] | configure --user-folder DIR "
                 "--conduit DLL]\n(--user NAME instead of --user-folder DIR: a handheld "
                 "user of the desktop)\n",
                 error.c_str());
    return kExitBadCommandLine;
  }
  // Done before the length check below, so that a folder supplied by the Install Aide is measured
  // as well.
  if (!resolveUser(command)) {
    std::fprintf(stderr, "HotSync: the desktop has no handheld user %s\n", command.user.c_str());
    return kExitBadCommandLine;
  }
  if (command.mode == zn::HotSyncCommand::Mode::sync) {
    // The path and its NUL must fit the record's 1024 bytes. "\Zennet" takes 7, so a folder
    // without a trailing separator may have up to 1016 characters.
    if (zn::conduitFolderPath(command.userFolder).size() >= sizeof ZnSyncPropertiesRecord{}.path) {
      std::fprintf(stderr, "HotSync: the user folder's path is too long\n");
      return kExitBadCommandLine;
    }
    return runSync(command);
  }
  if (command.mode == zn::HotSyncCommand::Mode::configure) return runConfigure(command);
  return runResident();
}
