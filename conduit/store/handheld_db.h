// The handheld databases ZNMain, ZNNumbers, ZNInfo and ZNSecondary.
#pragma once
#include <cstdint>
#include <vector>

#include "conduit/store/sync_types.h"

namespace zn {

class SyncManager;
class HotSyncLog;

// HotSync thread, before the worker: ZNMain's newsgroups (creating it if missing); false
// when it neither opens nor can be created (logged), and nothing may then be rewritten.
bool readHandheldGroups(SyncManager& sync, HotSyncLog& log, std::vector<HandheldGroup>& groups);
// Worker: replaces the ZNInfo marker with the batch number.
int32_t writeBatchMarker(SyncManager& sync, HotSyncLog& log, uint32_t batch);
// Worker: the ZNNumbers count of each handheld group; rebuilt is set when every count is to
// be taken again from ZNSecondary at the end.
int32_t readGroupCounts(SyncManager& sync, HotSyncLog& log, std::vector<HandheldGroup>& handheld,
                        bool& rebuilt);
// Worker: free bytes over all cards.
int32_t freeHandheldMemory(SyncManager& sync);
// HotSync thread, after the worker: the handheld's groups join the table and every enabled
// row gets its group number; the table ends sorted by number.
void mergeHandheldGroups(std::vector<GroupEntry>& table,
                         const std::vector<HandheldGroup>& handheld);
// Empties ZNNumbers, then ZNMain anew from the table's enabled rows.
int32_t writeGroupList(SyncManager& sync, HotSyncLog& log, const std::vector<GroupEntry>& table);
// Numbers, threads and writes the new articles of the enabled configured rows into
// ZNSecondary: 0, with what each newsgroup wrote in stored, or the error.
int32_t writeArticles(SyncManager& sync, HotSyncLog& log, uint32_t batch,
                      std::vector<GroupEntry>& table, std::vector<StoredGroup>& stored);
// Takes every enabled row's total count from what ZNSecondary holds: 0, or the error of a
// ZNSecondary that does not open.
int32_t countArticlesAgain(SyncManager& sync, std::vector<GroupEntry>& table);
// ZNNumbers anew: the total count of each enabled row, stopping at the first that fails.
int32_t writeGroupCounts(SyncManager& sync, HotSyncLog& log, const std::vector<GroupEntry>& table);

}  // namespace zn
