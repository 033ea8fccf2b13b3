// Services that do nothing, for tests, benchmarks and fuzz targets that need a
// SyncContext or a yielding Sync Manager and nothing more. Header only, no test framework.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "conduit/context/progress.h"
#include "lib/base/system.h"
#include "lib/userconfig/protect.h"
#include "net/socket.h"
#include "sdk/hotsync/services.h"

namespace zntest {

class IdleLog : public zn::HotSyncLog {
 public:
  void addEntry(const std::string&, int32_t, int32_t) override {}
  void addFormattedEntry(int32_t, int32_t, const char*, const std::string&) override {}
};

class IdleProgress : public zn::SyncProgress {
 public:
  void setProgress(int32_t, const std::string&) override {}
  void setPendingText(const std::string&) override {}
  void stepProgress() override {}
  int runModal() override { return 0; }
  void markInactive() override {}
  void closeWithResult0() override {}
};

// No news server can be reached.
class NoNet : public zn::NetStack {
 public:
  int startup() override { return 0; }
  std::unique_ptr<zn::NetSocket> open(const std::string&, int32_t, bool& resolveFailed) override {
    resolveFailed = true;
    return nullptr;
  }
};

// Passwords stay as they are.
class PlainProtector : public zn::PasswordProtector {
 public:
  std::optional<std::string> protect(const std::string& plain) override { return plain; }
  std::optional<std::string> unprotect(const std::string& blob) override { return blob; }
};

// Counts yields and refuses everything else.
class YieldOnlySyncManager : public zn::SyncManager {
 public:
  int32_t registerConduit(uint32_t&) override { return 1; }
  int32_t unregisterConduit(uint32_t) override { return 1; }
  int32_t openDatabase(const std::string&, uint8_t, uint8_t, uint8_t&) override { return 1; }
  int32_t createDatabase(const zn::DbCreateInfo&, uint8_t&) override { return 1; }
  int32_t closeDatabase(uint8_t) override { return 1; }
  int32_t writeRecord(uint8_t, uint32_t, const void*, uint32_t) override { return 1; }
  int32_t removeRecord(uint8_t, uint32_t) override { return 1; }
  int32_t readRecordByIndex(uint8_t, uint16_t, void*, uint16_t, uint32_t&, uint32_t&) override {
    return 1;
  }
  int32_t removeAllRecords(uint8_t) override { return 1; }
  int32_t yieldCycles(uint16_t) override {
    ++yields;
    return 0;
  }
  int32_t readCardInfo(uint8_t, uint32_t&) override { return 1; }
  uint64_t yields = 0;
};

}  // namespace zntest
