#include "conduit/context/progress.h"
#include "conduit/sync/sync.h"

#include <exception>
#include <thread>

#include "lib/base/system.h"
#include "sdk/hotsync/services.h"

namespace zn {

const char kLogDoNothing[] = "Zennet - Configured to do nothing";
const char kLogNoNewsgroups[] = "Zennet - No newsgroups to download.";
const char kLogCouldNotSyncNewsgroups[] = "Zennet - Could not sync newsgroups. 1";
const char kLogSummary[] = "Zennet";
const char kConnectingText[] = "Connecting to server...";

namespace {

constexpr char kConduitFolder[] = "Zennet";
constexpr size_t kMaxUserFolder = 999;
constexpr int kCancelledByUser = 2;

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// SyncWorker: posts and downloads, then closes the window. workerDone is its last act.
void syncWorker(SyncContext& ctx, SyncSteps& steps) {
  int32_t result = 0;
  try {
    if (ctx.table.empty()) {
      ctx.services.log.addEntry(kLogNoNewsgroups, kLogInfo, 0);
    } else {
      result = steps.downloadNewsgroups(ctx);
    }
  } catch (...) {
    // Nothing may unwind out of the thread; what was half done is not stored.
    result = kWorkerFailed;
  }
  ctx.workerResult = result;
  ctx.services.progress.closeWithResult0();
  ctx.workerDone = true;
}

// While the worker runs, the handheld link is kept alive.
void waitForWorkerYielding(SyncContext& ctx) {
  while (!ctx.workerDone) {
    ctx.services.sync.yieldCycles(1);
    ctx.services.clock.sleepMs(kWorkerWaitYieldMs);
  }
}

void waitForWorkerFinal(SyncContext& ctx) {
  while (!ctx.workerDone) ctx.services.clock.sleepMs(kFinalWaitMs);
  ctx.services.clock.sleepMs(kFinalWaitMs);
}

int32_t firstEnabledMaxMessages(const SyncContext& ctx) {
  for (const GroupEntry& row : ctx.table)
    if (!row.config.disabled) return row.config.maxMessages;
  return 0;
}

void fillTableFromConfig(SyncContext& ctx) {
  ctx.table.clear();
  for (const GroupConfig& group : ctx.config.groups) {
    if (ctx.table.size() == size_t(kMaxTableRows)) break;  // the table holds 30 rows
    GroupEntry row;
    row.config = group;
    row.fromConfig = true;
    ctx.table.push_back(std::move(row));
  }
}

}  // namespace

std::string userFolderFromPath(const std::string& path) {
  std::string folder;
  // The conduit's folder is the path's last component: cut in front of it, so that a
  // "Zennet" higher up in the user's folder does not count.
  std::string trimmed = path;
  while (!trimmed.empty() && isSeparator(trimmed.back())) trimmed.pop_back();
  const size_t nameLen = sizeof(kConduitFolder) - 1;
  if (trimmed.size() >= nameLen && trimmed.compare(trimmed.size() - nameLen, nameLen, kConduitFolder) == 0 &&
      (trimmed.size() == nameLen || isSeparator(trimmed[trimmed.size() - nameLen - 1]))) {
    folder = trimmed.substr(0, trimmed.size() - nameLen);
  } else if (size_t at = path.find(kConduitFolder); at != std::string::npos) {
    folder = path.substr(0, at);
  } else {
    // No conduit folder named: the path is taken as the user's folder itself.
    folder = path;
    if (!folder.empty() && !isSeparator(folder.back())) folder += '\\';
  }
  if (folder.size() > kMaxUserFolder) folder.resize(kMaxUserFolder);
  return folder;
}

namespace {

// The worker thread of one synchronization. However OpenConduit ends, it never returns
// while the worker runs: an early way out cancels the worker and waits for it.
class WorkerThread {
 public:
  explicit WorkerThread(SyncContext& ctx) : ctx_(ctx) {}
  ~WorkerThread() { stop(); }
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // Normal priority, default stack size, running at once.
  void start(SyncSteps& steps) { thread_ = std::thread(syncWorker, std::ref(ctx_), std::ref(steps)); }

  void stop() {
    if (!thread_.joinable()) return;
    if (!ctx_.workerDone) {
      ctx_.cancelRequested = true;
      ctx_.services.progress.markInactive();
      waitForWorkerYielding(ctx_);
    }
    thread_.join();  // the worker's last act was setting workerDone
  }

 private:
  SyncContext& ctx_;
  std::thread thread_;
};

enum class Ending { kNow, kAfterFinalWait };

// From the user's folder to the summary, while registered.
Ending synchronize(SyncContext& ctx, const SyncProperties& props, SyncSteps& steps,
                   WorkerThread& worker) {
  SyncServices& services = ctx.services;
  ctx.userFolder = userFolderFromPath(props.path);
  steps.loadUserConfig(ctx);
  fillTableFromConfig(ctx);
  const int32_t firstMax = firstEnabledMaxMessages(ctx);
  steps.readHandheldGroups(ctx);
  if (ctx.handheldUnread) {
    // Without the handheld's newsgroup list its databases cannot be rewritten safely.
    services.log.addEntry(kLogCouldNotSyncNewsgroups, kLogError, 0);
    return Ending::kNow;
  }
  steps.pruneListFiles(ctx);
  steps.resetGroupHistory(ctx);
  services.progress.setProgress(firstMax, kConnectingText);

  // Active before the worker starts: its close request may come before the window opens.
  services.progress.markActive();
  worker.start(steps);
  const int windowResult = services.progress.runModal();
  if (windowResult != 0 && windowResult != kCancelledByUser) {
    // The window could not be shown: the worker still runs to its end.
    services.progress.markInactive();
    waitForWorkerYielding(ctx);
  }

  if (ctx.workerResult != 0) {
    services.progress.markInactive();
    waitForWorkerYielding(ctx);
    return Ending::kNow;
  }
  if (windowResult == kCancelledByUser) {
    ctx.cancelRequested = true;
    services.progress.markInactive();
    waitForWorkerYielding(ctx);
  } else {
    services.progress.markInactive();
  }

  steps.mergeHandheldGroups(ctx);
  if (!ctx.table.empty() && steps.writeGroupList(ctx) != 0) {
    services.log.addEntry(kLogCouldNotSyncNewsgroups, kLogError, 0);
    return Ending::kNow;
  }
  const int32_t stored = steps.writeArticlesAndCounts(ctx);
  services.log.addEntry("", kLogBlank, 0);
  services.log.addEntry(kLogSummary, stored == 0 ? kLogSyncOk : kLogSyncFailed, 0);
  return Ending::kAfterFinalWait;
}

}  // namespace

int32_t openConduit(SyncServices services, const SyncProperties& props, SyncSteps& steps) {
  if (props.syncType == SyncProperties::kDoNothing) {
    services.log.addEntry(kLogDoNothing, kLogInfo, 0);
    return 0;
  }

  SyncContext ctx(services);
  const int32_t registered = services.sync.registerConduit(ctx.syncHandle);
  if (registered != 0) return registered;

  WorkerThread worker(ctx);
  Ending ending = Ending::kNow;
  try {
    ending = synchronize(ctx, props, steps, worker);
  } catch (...) {
    // An unexpected failure (memory, thread start) ends the synchronization here.
    services.progress.markInactive();
    worker.stop();
  }
  services.sync.unregisterConduit(ctx.syncHandle);
  if (ending == Ending::kAfterFinalWait) waitForWorkerFinal(ctx);
  worker.stop();
  return 0;
}

}  // namespace zn
