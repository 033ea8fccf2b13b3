#include "conduit/store/handheld_db.h"

#include <algorithm>
#include <climits>
#include <map>

#include "conduit/store/grouping.h"
#include "conduit/store/handheld_records.h"
#include "conduit/store/list_format.h"
#include "lib/base/numbers.h"
#include "lib/base/system.h"
#include "sdk/hotsync/services.h"

namespace zn {

namespace {

const char kMain[] = "ZNMain";
const char kNumbers[] = "ZNNumbers";
const char kInfo[] = "ZNInfo";
const char kSecondary[] = "ZNSecondary";

void logFailure(HotSyncLog& log, const char* text) { log.addEntry(text, kLogError, 1); }

// Opens a database, creating it when it does not open: 0, or the creation's error.
int32_t openOrCreate(SyncManager& sm, const char* name, uint32_t type, uint8_t& db) {
  if (sm.openDatabase(name, 0, kOpenMode, db) == 0) return 0;
  DbCreateInfo info;
  info.name = name;
  info.type = type;
  return sm.createDatabase(info, db);
}

// Reads the record at index; a read that fails is tried once more before it counts as the
// end of the records (a read fault looks like the end: there is no record count to ask).
bool readAt(SyncManager& sm, uint8_t db, uint16_t index, char* buffer, uint16_t capacity,
            uint32_t& size) {
  uint32_t id = 0;
  return sm.readRecordByIndex(db, index, buffer, capacity, id, size) == 0 ||
         sm.readRecordByIndex(db, index, buffer, capacity, id, size) == 0;
}

int32_t writeNew(SyncManager& sm, uint8_t db, uint32_t recordId, const std::string& bytes) {
  return sm.writeRecord(db, recordId, bytes.data(), uint32_t(bytes.size()));
}

bool enabled(const GroupEntry& row) { return !row.config.disabled; }

// The number of ZNSecondary records of each group number: what the handheld holds (none
// when it does not open; opened is then its error).
std::map<int32_t, int32_t> countStoredArticles(SyncManager& sm, int32_t& opened) {
  std::map<int32_t, int32_t> counts;
  uint8_t db = 0;
  if ((opened = sm.openDatabase(kSecondary, 0, kOpenMode, db)) != 0) return counts;
  char buffer[32];
  for (uint32_t index = 0; index <= UINT16_MAX; ++index) {
    uint32_t size = 0;
    if (!readAt(sm, db, uint16_t(index), buffer, sizeof buffer, size)) break;
    size_t held = std::min<size_t>(size, sizeof buffer);
    if (held > 0 && buffer[0] >= '0' && buffer[0] <= '9') {
      int32_t& n = counts[decodeCountRecord(buffer, held)];
      if (n < INT32_MAX) ++n;
    }
  }
  sm.closeDatabase(db);
  return counts;
}

// Empties ZNNumbers before ZNMain or ZNSecondary change. Counts fewer than the
// newsgroups tell the next synchronization to count the stored articles again, so a
// synchronization cut short (a failed write, HotSync ended) never leaves counts that
// disagree with ZNMain or ZNSecondary.
int32_t emptyGroupCounts(SyncManager& sm, HotSyncLog& log) {
  uint8_t db = 0;
  if (int32_t err = openOrCreate(sm, kNumbers, fourCC("ZNms"), db)) {
    logFailure(log, "Zennet - Couldn't Create Database. (Out of memory?) 6");
    return err;
  }
  int32_t err = sm.removeAllRecords(db);
  if (err != 0) logFailure(log, "Zennet - synchronization error.");
  if (int32_t closed = sm.closeDatabase(db); err == 0) err = closed;
  return err;
}

// Numbers, threads and writes the group's new articles into ZNSecondary (db).
StoredGroup storeGroupArticles(SyncManager& sm, HotSyncLog& log, uint8_t db, uint32_t batch,
                          GroupEntry& row) {
  const int32_t number = row.groupNumber.value_or(0);
  int64_t top = 0;
  for (const Article& h : row.history) top = std::max<int64_t>(top, int64_t(h.sequence) + 1);
  top += row.config.maxMessages;
  for (Article& a : row.articles) a.sequence = clampToInt32(top--);

  std::vector<Article> ordered =
      assignThreads(std::move(row.articles), row.history, row.config.maxMessages, sm);

  size_t written = 0, skipped = 0;
  bool failed = false;
  for (const Article& a : ordered) {
    if (!a.hasRecordText) {
      ++skipped;
      continue;
    }
    if (writeNew(sm, db, 0, encodeArticleRecord(number, batch, a)) != 0) {
      logFailure(log, "Zennet - Could not create record. (Out of memory?) 8");
      failed = true;
      break;
    }
    ++written;
  }
  // Articles that did not reach the handheld leave both counts; the handheld's own
  // articles of the group stay counted.
  const size_t missing = failed ? ordered.size() - written : skipped;
  row.newCount = clampToInt32(int64_t(row.newCount) - int64_t(missing));
  row.totalCount = clampToInt32(int64_t(row.totalCount) - int64_t(missing));
  row.articles = std::move(ordered);
  return StoredGroup{&row, written, !failed};
}

}  // namespace

bool readHandheldGroups(SyncManager& sm, HotSyncLog& log, std::vector<HandheldGroup>& groups) {
  groups.clear();
  uint8_t db = 0;
  if (openOrCreate(sm, kMain, fourCC("ZDta"), db) != 0) {
    logFailure(log, "Zennet - Couldn't Create Database! (Out of memory?) 1");
    return false;
  }
  char buffer[kGroupRecordBuffer];
  for (uint16_t index = 0; groups.size() < size_t(kMaxTableRows); ++index) {
    uint32_t size = 0;
    if (!readAt(sm, db, index, buffer, sizeof buffer, size)) break;
    groups.push_back(decodeGroupRecord(buffer, std::min<size_t>(size, sizeof buffer)));
  }
  sm.closeDatabase(db);
  return true;
}

int32_t writeBatchMarker(SyncManager& sm, HotSyncLog& log, uint32_t batch) {
  uint8_t db = 0;
  if (sm.openDatabase(kInfo, 0, kOpenMode, db) != 0) {
    DbCreateInfo info;
    info.name = kInfo;
    info.type = fourCC("ZInf");
    if (int32_t err = sm.createDatabase(info, db)) {
      logFailure(log, "Zennet - Couldn't Create Database. (Out of memory?) 6");
      return err;
    }
  } else if (int32_t err = sm.removeAllRecords(db)) {
    logFailure(log, "Zennet - synchronization error.");
    sm.closeDatabase(db);
    return err;
  }
  if (int32_t err = writeNew(sm, db, 0, encodeMarkerRecord(batch))) {
    logFailure(log, "Zennet - Couldn't create record. (Out of memory?) 4");
    sm.closeDatabase(db);
    return err;
  }
  sm.closeDatabase(db);
  return 0;
}

int32_t readGroupCounts(SyncManager& sm, HotSyncLog& log, std::vector<HandheldGroup>& handheld,
                        bool& rebuilt) {
  uint8_t db = 0;
  if (int32_t err = openOrCreate(sm, kNumbers, fourCC("ZNms"), db)) {
    logFailure(log, "Zennet - Couldn't Create Database. (Out of memory?) 3");
    return err;
  }
  size_t i = 0;
  char buffer[kCountRecordBuffer];
  for (; i < handheld.size(); ++i) {
    uint32_t id = 0, size = 0;
    if (sm.readRecordByIndex(db, uint16_t(i), buffer, sizeof buffer, id, size) != 0) break;
    handheld[i].count = decodeCountRecord(buffer, std::min<size_t>(size, sizeof buffer));
  }
  // More counts than listed newsgroups (ZNMain was not read whole), or no count at all
  // (a synchronization cut short emptied ZNNumbers; ZNMain may have lost newsgroups whose
  // articles stay): the counts are all taken again at the end.
  uint32_t id = 0, size = 0;
  if (i == handheld.size() &&
      (i == 0 || sm.readRecordByIndex(db, uint16_t(i), buffer, sizeof buffer, id, size) == 0))
    rebuilt = true;
  sm.closeDatabase(db);
  if (i < handheld.size()) {
    // ZNNumbers lacks records (deleted or damaged on the handheld). Counting the stored
    // articles gives the missing counts; ZNNumbers is written whole at the end.
    logFailure(log, "Zennet - Newsgroup counts missing on Palm, counts rebuilt.");
    rebuilt = true;
    int32_t opened = 0;  // a ZNSecondary that does not open holds no article yet
    std::map<int32_t, int32_t> stored = countStoredArticles(sm, opened);
    for (; i < handheld.size(); ++i) {
      auto it = stored.find(handheld[i].groupNumber);
      handheld[i].count = it == stored.end() ? 0 : it->second;
    }
  }
  return 0;
}

int32_t freeHandheldMemory(SyncManager& sm) {
  int64_t total = 0;
  for (unsigned card = 0; card <= UINT8_MAX; ++card) {
    uint32_t freeBytes = 0;
    if (sm.readCardInfo(uint8_t(card), freeBytes) != 0) break;
    total += freeBytes;
  }
  return clampToInt32(total);
}

void mergeHandheldGroups(std::vector<GroupEntry>& table,
                         const std::vector<HandheldGroup>& handheld) {
  for (GroupEntry& row : table) row.fromConfig = true;

  for (const HandheldGroup& h : handheld) {
    bool known = std::any_of(table.begin(), table.end(), [&](const GroupEntry& row) {
      return enabled(row) && row.config.name == h.name;
    });
    if (known || table.size() >= size_t(kMaxTableRows)) continue;
    GroupEntry row;
    row.config.name = h.name;
    row.config.disabled = false;
    row.config.flags = GroupConfig::kLeaveOldMessages;
    if (h.groupBySubject) row.config.flags |= GroupConfig::kGroupBySubject;
    row.fromConfig = false;
    row.groupNumber = h.groupNumber;
    row.newCount = 0;
    row.totalCount = h.count;
    table.push_back(std::move(row));
  }

  for (GroupEntry& row : table) {
    if (!row.fromConfig) continue;
    row.groupNumber.reset();
    if (!enabled(row)) continue;
    for (const HandheldGroup& h : handheld) {
      if (h.name != row.config.name) continue;
      row.groupNumber = h.groupNumber;
      row.totalCount = clampToInt32(int64_t(row.totalCount) + h.count);
      break;
    }
  }

  for (GroupEntry& row : table) {
    if (!row.fromConfig || !enabled(row) || row.groupNumber) continue;
    for (int32_t n = 0;; ++n) {
      bool held = std::any_of(table.begin(), table.end(), [&](const GroupEntry& other) {
        return other.groupNumber && *other.groupNumber == n;
      });
      if (!held || n == INT32_MAX) {
        row.groupNumber = n;
        break;
      }
    }
  }

  // Rows without a number (disabled ones) go last; they are never written.
  auto key = [](const GroupEntry& row) -> int64_t {
    return row.groupNumber ? *row.groupNumber : int64_t(INT32_MAX) + 1;
  };
  for (size_t i = 0; i + 1 < table.size(); ++i)
    for (size_t j = i + 1; j < table.size(); ++j)
      if (key(table[i]) > key(table[j])) std::swap(table[i], table[j]);
}

int32_t writeGroupList(SyncManager& sm, HotSyncLog& log, const std::vector<GroupEntry>& table) {
  uint8_t db = 0;
  if (int32_t err = openOrCreate(sm, kMain, fourCC("ZDta"), db)) {
    logFailure(log, "Zennet - Couldn't Create Database! (Out of memory?) 1");
    return err;
  }
  if (int32_t err = emptyGroupCounts(sm, log)) {
    sm.closeDatabase(db);
    return err;
  }
  // The first failure is the result: ZNNumbers then stays empty, since its counts would
  // not match the list.
  int32_t result = sm.removeAllRecords(db);
  if (result != 0) logFailure(log, "Zennet - synchronization error");
  uint32_t recordId = 1;
  for (const GroupEntry& row : table) {
    if (!enabled(row)) continue;
    if (int32_t err = writeNew(sm, db, recordId++, encodeGroupRecord(row))) {
      logFailure(log, "Zennet - Could not create record. (Out of memory?) 2");
      if (result == 0) result = err;
    }
  }
  if (int32_t closed = sm.closeDatabase(db); result == 0) result = closed;
  return result;
}

int32_t writeArticles(SyncManager& sm, HotSyncLog& log, uint32_t batch,
                      std::vector<GroupEntry>& table, std::vector<StoredGroup>& stored) {
  stored.clear();
  uint8_t db = 0;
  if (int32_t err = openOrCreate(sm, kSecondary, fourCC("ZNws"), db)) {
    logFailure(log, "Zennet - Could not create database. (Out of memory?) 5");
    return err;
  }
  for (GroupEntry& row : table) {
    if (!enabled(row) || !row.fromConfig) continue;
    stored.push_back(storeGroupArticles(sm, log, db, batch, row));
  }
  // Articles not surely on the handheld are neither remembered nor counted.
  return sm.closeDatabase(db);
}

int32_t countArticlesAgain(SyncManager& sm, std::vector<GroupEntry>& table) {
  int32_t error = 0;
  std::map<int32_t, int32_t> stored = countStoredArticles(sm, error);
  for (GroupEntry& row : table) {
    if (!enabled(row) || !row.groupNumber) continue;
    auto it = stored.find(*row.groupNumber);
    row.totalCount = it == stored.end() ? 0 : it->second;
  }
  return error;
}

int32_t writeGroupCounts(SyncManager& sm, HotSyncLog& log, const std::vector<GroupEntry>& table) {
  uint8_t db = 0;
  if (int32_t err = openOrCreate(sm, kNumbers, fourCC("ZNms"), db)) {
    logFailure(log, "Zennet - Couldn't Create Database. (Out of memory?) 6");
    return err;
  }
  if (int32_t err = sm.removeAllRecords(db)) {
    logFailure(log, "Zennet - synchronization error.");
    sm.closeDatabase(db);
    return err;
  }
  // Record i belongs to ZNMain's record i: the counts stop at the first that fails, and
  // the next synchronization counts the rest again.
  int32_t result = 0;
  uint32_t recordId = 1;
  for (const GroupEntry& row : table) {
    if (!enabled(row)) continue;
    result = writeNew(sm, db, recordId++, encodeCountRecord(row.totalCount));
    if (result != 0) {
      logFailure(log, "Zennet - Couldn't create record. (Out of memory?) 7");
      break;
    }
  }
  if (int32_t closed = sm.closeDatabase(db); result == 0) result = closed;
  return result;
}

}  // namespace zn
