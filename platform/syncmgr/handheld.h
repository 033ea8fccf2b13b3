// The handheld of the stand-in Sync Manager: a folder in which each database is one
// Palm database file <name>.pdb. Optional files in the folder:
//   cards.txt   one line per card: its free bytes (card 0 first); without the file the
//               handheld has one card with 4 MB free
//   faults.txt  lines "<operation> <database|*> <code> [<n>]": the operation on that
//               database fails with code, on every call or only on the n-th
// Databases live on card 0 (and on any further card the card file lists).
// An open database lives in memory and is written back (aside, then renamed over the
// old file) when it is closed, when the conduit unregisters and when the Handheld ends.
#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/syncmgr/pdb.h"
#include "sdk/hotsync/services.h"

namespace zn {

// Result codes of the stand-in (0 = success).
enum : int32_t {
  kHhErrBadArgument = 0x4001,      // a parameter out of range, a bad database name
  kHhErrNotFound = 0x4002,         // no such database, record, index or card
  kHhErrExists = 0x4003,           // create: the database is already there
  kHhErrNotRegistered = 0x4004,    // a call before registering, or a wrong handle
  kHhErrAlreadyRegistered = 0x4005,
  kHhErrTooManyOpen = 0x4006,
  kHhErrAlreadyOpen = 0x4007,
  kHhErrBadHandle = 0x4008,        // no open database with that handle
  kHhErrIo = 0x4009,               // a file could not be read or written
  kHhErrCorrupt = 0x400A,          // the file is not a usable record database
};

constexpr uint32_t kDefaultCardFreeBytes = 4u * 1024 * 1024;
constexpr uint32_t kMaxRecordSize = 0xFFFF;

struct FaultRule {
  // create, open, close, write, read, remove, removeall, register, card
  std::string operation;
  std::string database;   // "*" = any (and the only choice for register and card)
  int32_t code = 0;
  uint32_t nth = 0;       // 0 = every call
  uint32_t calls = 0;     // matching calls so far
};

// Parses faults.txt text; '#' starts a comment. Lines that do not parse are reported.
bool parseFaults(const std::string& text, std::vector<FaultRule>& rules, std::string* error);
// Parses cards.txt text: one decimal free-byte count per line.
bool parseCards(const std::string& text, std::vector<uint32_t>& freeBytes, std::string* error);

class Handheld : public SyncManager {
 public:
  // Reads cards.txt and faults.txt of the folder now.
  explicit Handheld(std::string folder);
  ~Handheld() override;
  Handheld(const Handheld&) = delete;
  Handheld& operator=(const Handheld&) = delete;

  int32_t registerConduit(uint32_t& handle) override;
  int32_t unregisterConduit(uint32_t handle) override;
  int32_t openDatabase(const std::string& name, uint8_t card, uint8_t mode, uint8_t& db) override;
  int32_t createDatabase(const DbCreateInfo& info, uint8_t& db) override;
  int32_t closeDatabase(uint8_t db) override;
  int32_t writeRecord(uint8_t db, uint32_t recordId, const void* data, uint32_t size) override;
  int32_t removeRecord(uint8_t db, uint32_t recordId) override;
  int32_t readRecordByIndex(uint8_t db, uint16_t index, void* buffer, uint16_t bufferSize,
                            uint32_t& recordId, uint32_t& size) override;
  int32_t removeAllRecords(uint8_t db) override;
  int32_t yieldCycles(uint16_t cycles) override;
  int32_t readCardInfo(uint8_t card, uint32_t& freeBytes) override;

  // The full write: attributes and category (low four bits of the record attributes),
  // and the ID the record got.
  int32_t writeRecordEx(uint8_t db, uint32_t recordId, uint8_t attributes, uint16_t category,
                        const void* data, uint32_t size, uint32_t& newId);
  // Reads with the record's attributes and category as well.
  int32_t readRecordByIndexEx(uint8_t db, uint16_t index, void* buffer, uint16_t bufferSize,
                              uint32_t& recordId, uint32_t& size, uint8_t& attributes,
                              uint16_t& category);

  const std::string& folder() const { return folder_; }
  // Why cards.txt or faults.txt could not be used (empty when they could); while it is
  // set, registration fails with kHhErrBadArgument.
  const std::string& setupError() const { return setupError_; }
  std::string databasePath(const std::string& name) const;
  // Number of yield calls so far.
  uint64_t yieldCount() const { return yields_.load(); }
  size_t openDatabaseCount() const;
  bool registered() const;
  // Forgets every open database without writing it back, as a crash would.
  void abandonForTest();

 private:
  struct OpenDb {
    std::string name;
    PdbDatabase pdb;
    std::unordered_map<uint32_t, size_t> indexOfId;
    bool dirty = false;
  };

  int32_t fault(const char* operation, const std::string& database);
  OpenDb* find(uint8_t db);
  bool cardHoldsDatabases(uint8_t card) const;
  int32_t allocateHandle(uint8_t& db);
  int32_t writeBack(OpenDb& db);
  void flushAll();
  void reindex(OpenDb& db);

  std::string folder_;
  std::string setupError_;
  mutable std::mutex mutex_;
  std::vector<FaultRule> faults_;
  std::vector<uint32_t> cards_;
  std::map<uint8_t, std::unique_ptr<OpenDb>> open_;
  bool registered_ = false;
  uint32_t registration_ = 0;
  uint32_t nextRegistration_ = 1;
  std::atomic<uint64_t> yields_{0};
};

}  // namespace zn
