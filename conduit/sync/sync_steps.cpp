// The real steps of a synchronization: the conduit's modules.
#include "conduit/download/download.h"
#include "conduit/store/handheld_db.h"
#include "conduit/store/list_files.h"
#include "conduit/sync/store_steps.h"
#include "conduit/sync/sync.h"
#include "lib/userconfig/config_file.h"
#include "sdk/hotsync/services.h"

namespace zn {

namespace {

// Keeps no data of its own; the overrides hand the context, or the parts of it a module needs, to
// free functions. Where both share a name, the zn:: is needed: a bare readHandheldGroups(ctx)
// would find the member and call itself without end.
class RealSyncSteps : public SyncSteps {
 public:
  void loadUserConfig(SyncContext& ctx) override {
    const std::string path = ctx.conduitFile("zn.dat");
    // Stamped before the read, so that the configuration read next already carries today's date in
    // its enabled newsgroup lines.
    stampLastUpdated(path, ctx.services.clock.today());
    if (!readUserConfigForSync(path, ctx.config, ctx.services.protector))
      ctx.services.log.addFormattedEntry(kLogInfo, 0, "Zennet - Can't open database file (%s)",
                                         path);
    // Runs whether or not the read above succeeded.
    loadFilters(ctx);
  }
  void readHandheldGroups(SyncContext& ctx) override { zn::readHandheldGroups(ctx); }
  void pruneListFiles(SyncContext& ctx) override {
    zn::pruneListFiles(ctx.conduitFolder(), ctx.handheld);
  }
  void resetGroupHistory(SyncContext& ctx) override {
    zn::resetGroupHistory(ctx.conduitFolder(), ctx.table);
  }
  int32_t downloadNewsgroups(SyncContext& ctx) override { return zn::downloadNewsgroups(ctx); }
  void mergeHandheldGroups(SyncContext& ctx) override {
    zn::mergeHandheldGroups(ctx.table, ctx.handheld);
  }
  int32_t writeGroupList(SyncContext& ctx) override {
    return zn::writeGroupList(ctx.services.sync, ctx.services.log, ctx.table);
  }
  int32_t writeArticlesAndCounts(SyncContext& ctx) override {
    return zn::writeArticlesAndCounts(ctx);
  }
};

}  // namespace

// The object is built on the first call and shared by later ones, so it must not gain state that
// belongs to one synchronization.
SyncSteps& realSyncSteps() {
  static RealSyncSteps steps;
  return steps;
}

}  // namespace zn
