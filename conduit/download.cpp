#include "conduit/download.h"

#include "conduit/handheld_db.h"

namespace zn {

int32_t downloadNewsgroups(SyncContext& ctx) {
  if (int32_t err = writeBatchMarker(ctx)) return err;
  if (int32_t err = readGroupCounts(ctx)) return err;
  (void)freeHandheldMemory(ctx);
  // Posting and the download of each newsgroup follow here.
  return 0;
}

}  // namespace zn
