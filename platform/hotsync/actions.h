// HotSync Manager's stored HotSync action per desktop user and conduit: a default sync
// type, and optionally a sync type for the next HotSync only. Kept in the user's folder
// in the text file "HotSyncActions.txt", one line per conduit:
//   <conduit name> TAB <default sync type> TAB <next-HotSync-only sync type, or ->
#pragma once
#include <cstdint>
#include <string>

namespace zn {

constexpr int32_t kSyncTypeSynchronize = 0;
constexpr int32_t kSyncTypeDoNothing = 6;

// The two ways a chosen action is kept (the preference kind of the sync preference record).
constexpr int32_t kPreferenceNone = 0;
constexpr int32_t kPreferenceDefault = 1;
constexpr int32_t kPreferenceNextOnly = 2;

struct HotSyncAction {
  int32_t defaultSyncType = kSyncTypeSynchronize;
  bool hasNextOnly = false;
  int32_t nextSyncType = kSyncTypeSynchronize;
  bool operator==(const HotSyncAction& o) const {
    return defaultSyncType == o.defaultSyncType && hasNextOnly == o.hasNextOnly &&
           (!hasNextOnly || nextSyncType == o.nextSyncType);
  }
};

std::string actionsFilePath(const std::string& userFolder);

// The stored action; the default one when nothing is stored for the conduit.
HotSyncAction loadAction(const std::string& userFolder, const std::string& conduit);
// Replaces the conduit's line, keeping the other conduits' lines. False on a file error
// or a conduit name that cannot be stored (empty, or holding a TAB or a line end).
bool saveAction(const std::string& userFolder, const std::string& conduit,
                const HotSyncAction& action);

// The sync type for the HotSync starting now: the next-HotSync-only choice if there is
// one (it is then used up), else the default.
int32_t takeSyncType(const std::string& userFolder, const std::string& conduit);

// Keeps what the conduit's configuration returned: kind 1 makes syncType the default,
// kind 2 uses it for the next HotSync only, kind 0 keeps everything as it is.
bool applyPreference(const std::string& userFolder, const std::string& conduit,
                     int32_t preferenceKind, int32_t syncType);

}  // namespace zn
