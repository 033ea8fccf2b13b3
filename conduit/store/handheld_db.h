// The handheld databases ZNMain, ZNNumbers, ZNInfo and ZNSecondary, and syncf.dat.
#pragma once
#include <cstdint>
#include <vector>

#include "conduit/sync_context.h"

namespace zn {

// HotSync thread, before the worker: fills ctx.handheld from ZNMain (creating it if missing).
void readHandheldGroups(SyncContext& ctx);
// Worker: raises the batch number (syncf.dat) and replaces the ZNInfo marker.
int32_t writeBatchMarker(SyncContext& ctx);
// Worker: the ZNNumbers count of each handheld group.
int32_t readGroupCounts(SyncContext& ctx);
// Worker: free bytes over all cards.
int32_t freeHandheldMemory(SyncManager& sync);
// HotSync thread, after the worker: the handheld's groups join the table and every enabled
// row gets its group number; the table ends sorted by number.
void mergeHandheldGroups(std::vector<GroupEntry>& table,
                         const std::vector<HandheldGroup>& handheld);
// Empties ZNNumbers, then ZNMain anew from the table's enabled rows.
int32_t writeGroupList(SyncManager& sync, HotSyncLog& log, const std::vector<GroupEntry>& table);
// ZNSecondary, then ZNNumbers (counted from ZNSecondary when counts were rebuilt); also
// closes the news server connection.
int32_t writeArticlesAndCounts(SyncContext& ctx);

}  // namespace zn
