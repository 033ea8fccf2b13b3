// The handheld databases ZNMain, ZNNumbers, ZNInfo and ZNSecondary, and syncf.dat.
#pragma once
#include <cstdint>

#include "conduit/sync_context.h"

namespace zn {

// HotSync thread, before the worker: fills ctx.handheld from ZNMain (creating it if missing).
void readHandheldGroups(SyncContext& ctx);
// Worker: raises the batch number (syncf.dat) and replaces the ZNInfo marker.
int32_t writeBatchMarker(SyncContext& ctx);
// Worker: the ZNNumbers count of each handheld group.
int32_t readGroupCounts(SyncContext& ctx);
// Worker: free bytes over all cards.
int32_t freeHandheldMemory(SyncContext& ctx);
// HotSync thread, after the worker.
void mergeHandheldGroups(SyncContext& ctx);
int32_t writeGroupList(SyncContext& ctx);
// Also closes the news server connection.
int32_t writeArticlesAndCounts(SyncContext& ctx);

}  // namespace zn
