// OpenConduit's course of one synchronization and the SyncWorker thread.
#pragma once
#include <cstdint>
#include <string>

#include "conduit/context/sync_context.h"

namespace zn {

// The two fields of HotSync Manager's sync-properties record that the conduit reads.
struct SyncProperties {
  static constexpr int32_t kDoNothing = 6;  // the sync type that means do nothing

  int32_t syncType = 0;
  std::string path;  // the conduit's folder inside the HotSync user's folder
};

// The operations of the other conduit modules that a synchronization calls, in a table
// so that the course can run against stand-ins. realSyncSteps() calls the modules.
class SyncSteps {
 public:
  virtual ~SyncSteps() = default;
  // Stamps and reads zn.dat into ctx.config (its groups become the table's rows).
  virtual void loadUserConfig(SyncContext& ctx) = 0;
  virtual void readHandheldGroups(SyncContext& ctx) = 0;
  virtual void pruneListFiles(SyncContext& ctx) = 0;
  virtual void resetGroupHistory(SyncContext& ctx) = 0;
  // On the worker thread.
  virtual int32_t downloadNewsgroups(SyncContext& ctx) = 0;
  virtual void mergeHandheldGroups(SyncContext& ctx) = 0;
  virtual int32_t writeGroupList(SyncContext& ctx) = 0;
  virtual int32_t writeArticlesAndCounts(SyncContext& ctx) = 0;
};

SyncSteps& realSyncSteps();

// The folder in front of the conduit's folder "Zennet", ending with its separator.
std::string userFolderFromPath(const std::string& path);

// One synchronization: 0, or the Sync Manager's code when registration is refused.
// Never returns while the worker still runs.
int32_t openConduit(SyncServices services, const SyncProperties& props, SyncSteps& steps);
inline int32_t openConduit(SyncServices services, const SyncProperties& props) {
  return openConduit(services, props, realSyncSteps());
}

// Log texts of the course.
extern const char kLogDoNothing[];
extern const char kLogNoNewsgroups[];
extern const char kLogCouldNotSyncNewsgroups[];
extern const char kLogSummary[];
extern const char kConnectingText[];

// Ms between two yields while the HotSync thread waits for the worker, and of the
// sleeps of the final wait.
constexpr int kWorkerWaitYieldMs = 300;
constexpr int kFinalWaitMs = 500;

// workerResult when the worker stopped on an unexpected failure of its own: nothing is
// then written to the handheld, as after a Sync Manager error.
constexpr int32_t kWorkerFailed = -1;

}  // namespace zn
