// HotSync.exe's command line:
//   HotSync.exe                      resident: the "KittyHawk" window until message 48837
//   HotSync.exe sync --user-folder DIR --handheld DIR --log FILE [--conduit DLL] [--sync-type N]
//                                    one HotSync of that user; exits with the conduit's result
//   HotSync.exe configure --user-folder DIR [--conduit DLL]
//                                    the conduit's action dialog; a choice made with OK is
//                                    kept for the next HotSync or as the default
// Without --conduit, the conduits registered with the Conduit Manager (condmgr.dll) run,
// by priority; configure opens the first of them.
// Instead of --user-folder DIR, --user NAME names a handheld user of the desktop, whose
// folder the Install Aide (instaide.dll) gives.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zn {

struct HotSyncCommand {
  enum class Mode { resident, sync, configure } mode = Mode::resident;
  std::string userFolder;
  std::string user;  // a handheld user's name, when no folder is given
  std::string handheld;
  std::string logFile;
  std::string conduit;
  std::optional<int32_t> syncType;
};

// False with error set when the arguments (after the program name) do not make a command.
bool parseHotSyncCommand(const std::vector<std::string>& args, HotSyncCommand& command,
                         std::string& error);

// The path field of the sync-properties record: the user's folder + "\Zennet".
std::string conduitFolderPath(const std::string& userFolder);

}  // namespace zn
