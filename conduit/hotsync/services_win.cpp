/*
 * Forwards each call of the SyncManager and HotSyncLog interfaces to a C function from
 * hotsync_api.h and hands its result code back unchanged. Calls that need a record structure start
 * from a zeroed one, so fields not set here go over as 0. The two adapters hold no state;
 * hotSyncManager and hotSyncLog each build theirs on first use and return that same object from
 * then on.
 */
#include "conduit/hotsync/services_win.h"

#include <cstring>

#include "sdk/hotsync/hotsync_api.h"

namespace zn {

namespace {

class DllSyncManager : public SyncManager {
 public:
  int32_t registerConduit(uint32_t& handle) override { return ZnSyncRegisterConduit(&handle); }
  int32_t unregisterConduit(uint32_t handle) override { return ZnSyncUnregisterConduit(handle); }

  int32_t openDatabase(const std::string& name, uint8_t card, uint8_t mode, uint8_t& db) override {
    return ZnSyncOpenDb(name.c_str(), card, &db, mode);
  }

  int32_t createDatabase(const DbCreateInfo& info, uint8_t& db) override {
    ZnDbCreateRecord r;
    std::memset(&r, 0, sizeof r);
    r.creator = info.creator;
    r.flags = info.flags;
    r.card = info.card;
    // The structure was zeroed and one byte less than the field is copied, so the name stays
    // NUL-terminated; a longer name is cut without an error.
    std::strncpy(r.name, info.name.c_str(), sizeof r.name - 1);
    r.type = info.type;
    r.version = info.version;
    int32_t result = ZnSyncCreateDb(&r);
    if (result == 0) db = r.db;
    return result;
  }

  int32_t closeDatabase(uint8_t db) override { return ZnSyncCloseDb(db); }

  int32_t writeRecord(uint8_t db, uint32_t recordId, const void* data, uint32_t size) override {
    ZnRecordDescriptor r = descriptor(db);
    r.recordId = recordId;
    r.size = size;
    // The same descriptor type also serves reads, so its data pointer is not const. It points
    // straight at the caller's bytes.
    r.data = static_cast<uint8_t*>(const_cast<void*>(data));
    return ZnSyncWriteRecord(&r);
  }

  int32_t removeRecord(uint8_t db, uint32_t recordId) override {
    ZnRecordDescriptor r = descriptor(db);
    r.recordId = recordId;
    return ZnSyncRemoveRecord(&r);
  }

  int32_t readRecordByIndex(uint8_t db, uint16_t index, void* buffer, uint16_t bufferSize,
                            uint32_t& recordId, uint32_t& size) override {
    ZnRecordDescriptor r = descriptor(db);
    r.index = index;
    r.data = static_cast<uint8_t*>(buffer);
    r.bufferSize = bufferSize;
    int32_t result = ZnSyncReadRecordByIndex(&r);
    // On failure the caller's recordId and size keep their old values. The size goes out as
    // reported, not limited to bufferSize: readOutgoing in posting.cpp compares the two to decide
    // on a second, larger read.
    if (result == 0) {
      recordId = r.recordId;
      size = r.size;
    }
    return result;
  }

  int32_t removeAllRecords(uint8_t db) override { return ZnSyncRemoveAllRecords(db); }
  int32_t yieldCycles(uint16_t cycles) override { return SyncYieldCycles(cycles); }

  int32_t readCardInfo(uint8_t card, uint32_t& freeBytes) override {
    ZnCardRecord r;
    std::memset(&r, 0, sizeof r);
    r.card = card;
    int32_t result = SyncReadSingleCardInfo(&r);
    if (result == 0) freeBytes = r.freeRam;
    return result;
  }

 private:
  // Attributes 0, category 0, reserved 0.
  static ZnRecordDescriptor descriptor(uint8_t db) {
    ZnRecordDescriptor r;
    std::memset(&r, 0, sizeof r);
    r.db = db;
    return r;
  }
};

class DllHotSyncLog : public HotSyncLog {
 public:
  void addEntry(const std::string& text, int32_t activity, int32_t flag) override {
    ZnLogAddEntry(text.c_str(), activity, flag);
  }
  void addFormattedEntry(int32_t activity, int32_t flag, const char* format,
                         const std::string& arg) override {
    // One C string follows the format, so the format may use one string conversion at most.
    LogAddFormattedEntry(activity, flag, format, arg.c_str());
  }
};

}  // namespace

SyncManager& hotSyncManager() {
  static DllSyncManager manager;
  return manager;
}

HotSyncLog& hotSyncLog() {
  static DllHotSyncLog log;
  return log;
}

int32_t initDesktopCommonLibrary() { return InitPdcmn5DLL(); }

}  // namespace zn
