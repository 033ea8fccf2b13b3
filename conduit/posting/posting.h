// The posting of the articles written on the handheld (ZNPosted), before the download.
#pragma once

#include "conduit/context/sync_context.h"

namespace zn {

// Posts the articles of ZNPosted.
void postOutgoing(SyncContext& ctx);

}  // namespace zn
