// The HotSync services the conduit core calls: the Sync Manager (handheld databases,
// card information, yielding) and the HotSync log. The Win32 build binds them to
// sync20.dll and hslog20.dll (services_win.cpp); tests bind them to a handheld folder
// directly or to fakes.
#pragma once
#include <cstdint>
#include <string>

namespace zn {

// Four ASCII characters as a 32-bit value, first character most significant.
constexpr uint32_t fourCC(const char (&s)[5]) {
  return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
         (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}

constexpr uint32_t kCreator = fourCC("Zvqk");
constexpr uint8_t kOpenMode = 64;

struct DbCreateInfo {
  uint32_t creator = kCreator;
  uint32_t flags = 0;
  uint8_t card = 0;
  std::string name;  // at most 31 characters
  uint32_t type = 0;
  uint16_t version = 1;
};

class SyncManager {
 public:
  virtual ~SyncManager() = default;
  virtual int32_t registerConduit(uint32_t& handle) = 0;
  virtual int32_t unregisterConduit(uint32_t handle) = 0;
  virtual int32_t openDatabase(const std::string& name, uint8_t card, uint8_t mode, uint8_t& db) = 0;
  virtual int32_t createDatabase(const DbCreateInfo& info, uint8_t& db) = 0;
  virtual int32_t closeDatabase(uint8_t db) = 0;
  // recordId 0 writes a new record.
  virtual int32_t writeRecord(uint8_t db, uint32_t recordId, const void* data, uint32_t size) = 0;
  virtual int32_t removeRecord(uint8_t db, uint32_t recordId) = 0;
  // Fills buffer (at most bufferSize bytes), the record's ID and its full size.
  virtual int32_t readRecordByIndex(uint8_t db, uint16_t index, void* buffer, uint16_t bufferSize,
                                    uint32_t& recordId, uint32_t& size) = 0;
  virtual int32_t removeAllRecords(uint8_t db) = 0;
  virtual int32_t yieldCycles(uint16_t cycles) = 0;
  // 0 when the card exists; freeBytes is its free memory.
  virtual int32_t readCardInfo(uint8_t card, uint32_t& freeBytes) = 0;
};

class HotSyncLog {
 public:
  virtual ~HotSyncLog() = default;
  virtual void addEntry(const std::string& text, int32_t activity, int32_t flag) = 0;
  // The formatted call with one text argument: format holds exactly one "%s".
  virtual void addFormattedEntry(int32_t activity, int32_t flag, const char* format,
                                 const std::string& arg) = 0;
};

// Activity codes of the log.
constexpr int32_t kLogInfo = -1;
constexpr int32_t kLogError = 22;
constexpr int32_t kLogBlank = 19;
constexpr int32_t kLogSyncOk = 20;
constexpr int32_t kLogSyncFailed = 21;

}  // namespace zn
