// The posting of the articles written on the handheld (ZNPosted), before the download.
#pragma once

#include "conduit/context/sync_context.h"
#include "lib/base/files.h"

namespace zn {

// Posts the articles of ZNPosted; files: where posted.dat is read and written.
void postOutgoing(SyncContext& ctx, FileSystem& files = systemFiles());

}  // namespace zn
