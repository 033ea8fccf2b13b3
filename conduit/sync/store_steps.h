// The course's handheld steps: the store and the list files called in turn with what the
// synchronization holds, and the news connection ended once nothing more is fetched.
#pragma once
#include <cstdint>

#include "conduit/context/sync_context.h"

namespace zn {

// HotSync thread, before the worker: fills ctx.handheld from ZNMain (creating it if missing).
void readHandheldGroups(SyncContext& ctx);
// ZNSecondary, then ZNNumbers (counted from ZNSecondary when counts were rebuilt), and
// the list files remember what reached the handheld; also closes the news connection.
int32_t writeArticlesAndCounts(SyncContext& ctx);

}  // namespace zn
