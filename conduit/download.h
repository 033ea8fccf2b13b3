// The worker's work: database preparation, posting, and the download of every newsgroup.
#pragma once
#include <cstdint>

#include "conduit/sync_context.h"

namespace zn {

// 0, or the Sync Manager error that stopped the database preparation.
int32_t downloadNewsgroups(SyncContext& ctx);
// Posts the articles of ZNPosted.
void postOutgoing(SyncContext& ctx);

}  // namespace zn
