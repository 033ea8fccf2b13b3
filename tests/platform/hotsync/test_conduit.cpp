// A small conduit for trying HotSync.exe: it answers the four questions, and in
// OpenConduit registers, writes the sync type into its database "ZNTest", reads the
// records back and logs what it saw, through the same bindings as the real conduit.
#include <cstdio>
#include <string>

#include "conduit/hotsync/services_win.h"
#include "platform/hotsync/conduit_api.h"

namespace {
// Counts OpenConduit calls for as long as the DLL stays loaded, so that the common library is set
// up on the first call and not again.
int gOpenCalls = 0;
}

extern "C" {

// Returns 0 even when there is no buffer to fill. A short buffer gets a cut but terminated name:
// "TestConduit" needs 12 bytes, so a size of 5 yields "Test".
__declspec(dllexport) int32_t GetConduitName(char* buffer, uint16_t size) {
  if (!buffer || size == 0) return 0;
  std::snprintf(buffer, size, "%s", "TestConduit");
  return 0;
}

__declspec(dllexport) uint32_t GetConduitVersion(void) { return 0x0102; }

// Checks out, then size, before looking at the type, so a null out gives 4209 whatever else is
// wrong. An unknown type gives 4208.
__declspec(dllexport) int32_t GetConduitInfo(int32_t type, void* request, void* out,
                                             uint32_t* size) {
  if (!out) return 4209;
  if (!size) return 4215;
  if (type == kConduitInfoName) {
    if (!request) return 4212;
    std::snprintf(static_cast<char*>(out), *size, "%s", "TestConduit");
    return 0;
  }
  if (type == kConduitInfoDefaultAction || type == kConduitInfoClassLibraryVersion) {
    // The numeric answers are stored as a uint32_t, so the size must be exactly 4. For the name,
    // *size is the room in the buffer instead.
    if (*size != 4) return 4211;
    *static_cast<uint32_t*>(out) = type == kConduitInfoDefaultAction ? 0x500 : 0;
    return 0;
  }
  return 4208;
}

// Once registered, each way out unregisters the handle. A failed create or write is logged and
// still returns 0; a failed registration is the one error passed back.
__declspec(dllexport) int32_t OpenConduit(void*, ZnSyncPropertiesRecord* props) {
  zn::SyncManager& sm = zn::hotSyncManager();
  zn::HotSyncLog& log = zn::hotSyncLog();
  if (gOpenCalls++ == 0) zn::initDesktopCommonLibrary();
  log.addFormattedEntry(-1, 0, "TestConduit - path %s", props->path);
  // Leaves before registering, so the databases stay untouched. ConfigureConduit hands out this
  // same value.
  if (props->syncType == 6) {
    log.addEntry("TestConduit - Configured to do nothing", -1, 0);
    return 0;
  }
  uint32_t handle = 0;
  if (int32_t r = sm.registerConduit(handle)) return r;
  uint8_t db = 0;
  // A failed open of whatever kind leads to an attempt to create the database.
  if (sm.openDatabase("ZNTest", 0, zn::kOpenMode, db) != 0) {
    zn::DbCreateInfo info;
    info.name = "ZNTest";
    info.type = zn::fourCC("ZTst");
    if (int32_t r = sm.createDatabase(info, db)) {
      log.addFormattedEntry(22, 1, "TestConduit - Could not create %s.", std::to_string(r));
      sm.unregisterConduit(handle);
      return 0;
    }
  }
  std::string text = "sync type " + std::to_string(props->syncType);
  // The stored bytes include the closing zero: "sync type 1" is 11 characters and is written as 12
  // bytes. A write error is logged and the run goes on.
  if (int32_t r = sm.writeRecord(db, 0, text.c_str(), uint32_t(text.size() + 1)))
    log.addFormattedEntry(22, 1, "TestConduit - Could not write: %s", std::to_string(r));
  // Serves as both the next index and the count. The loop ends at the first nonzero result, so a
  // read error ends the count just as the end of the database does.
  int records = 0;
  char buffer[64];
  uint32_t id = 0, size = 0;
  while (sm.readRecordByIndex(db, uint16_t(records), buffer, sizeof buffer, id, size) == 0) ++records;
  log.addFormattedEntry(-1, 1, "TestConduit - %s records", std::to_string(records));
  uint32_t free = 0;
  int32_t card = sm.readCardInfo(0, free);
  log.addFormattedEntry(-1, 1, "TestConduit - card 0: %s",
                        std::to_string(card) + " " + std::to_string(free));
  sm.yieldCycles(1);
  sm.closeDatabase(db);
  log.addEntry("", zn::kLogBlank, 0);
  log.addEntry("TestConduit", zn::kLogSyncOk, 0);
  sm.unregisterConduit(handle);
  return 0;
}

__declspec(dllexport) int32_t ConfigureConduit(ZnSyncPreferenceRecord* prefs) {
  prefs->preferenceKind = 2;
  prefs->syncType = 6;
  return 0;
}

}  // extern "C"
