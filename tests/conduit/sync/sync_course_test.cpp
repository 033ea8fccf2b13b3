// OpenConduit's course against stand-ins for the other modules, the Sync Manager, the
// log and the progress window.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "conduit/context/progress.h"
#include "tests/support/sync/sync_fakes.h"

namespace {

using namespace zn;
using namespace zntest::course;

// Runs openConduit from start to finish and judges it by what the fakes recorded: the steps
// called, the Sync Manager calls, the log lines, the progress requests and the sleeps. The calling
// thread plays the HotSync thread, which loads the configuration and the handheld's list, and
// later merges and writes; the download step runs on a worker thread between the two. Both threads
// work on the same SyncContext, so several tests use waits to fix the order in which they meet.
// The fakes keep their records for the length of one test, so a second run in the same test adds
// to them.
class SyncCourse : public ::testing::Test {
 protected:
  SyncServices services() { return SyncServices{sync, log, progress, clock, net, protector}; }
  // The defaults give the full course. Only steps is taken from the fixture here, so a test with
  // steps of its own calls openConduit directly.
  int32_t run(int32_t syncType = 0, const std::string& path = "C:\\Palm\\Bob\\Zennet") {
    SyncProperties props;
    props.syncType = syncType;
    props.path = path;
    return openConduit(services(), props, steps);
  }

  FakeSyncManager sync;
  RecordingLog log;
  RecordingProgress progress{RecordingProgress::Modal::kWaitForClose};
  FakeClock clock{FakeClock::Pace::kBrief};
  NoNet net;
  PlainProtector protector;
  FakeSteps steps;
};

// A run that reaches its final writes logs this blank line first and then one of the two
// summaries, so a log without the pair means the run stopped early.
const LogLine kBlank{"", kLogBlank, 0};
const LogLine kSummaryOk{"Zennet", kLogSyncOk, 0};
const LogLine kSummaryFailed{"Zennet", kLogSyncFailed, 0};
const LogLine kNoNewsgroups{"Zennet - No newsgroups to download.", kLogInfo, 0};

TEST_F(SyncCourse, SyncTypeSixOnlyLogsAndNeverCallsTheSyncManager) {
  // The type is tested before anything else happens: the single line is logged, and neither
  // registration nor the progress window is reached.
  EXPECT_EQ(run(6), 0);
  EXPECT_EQ(log.snapshot(), (std::vector<LogLine>{{"Zennet - Configured to do nothing", -1, 0}}));
  EXPECT_TRUE(sync.calls.empty());
  EXPECT_TRUE(steps.calls.empty());
  EXPECT_TRUE(progress.snapshot().empty());
}

TEST_F(SyncCourse, RefusedRegistrationIsReturnedWithoutALogLine) {
  sync.registerResult = 0x4005;
  // A refused registration is the one failure here that reaches the caller as a return value; the
  // later ones return 0. There is nothing to unregister, so "register" stays the only call.
  EXPECT_EQ(run(), 0x4005);
  EXPECT_TRUE(log.snapshot().empty());
  EXPECT_EQ(sync.calls, std::vector<std::string>{"register"});
  EXPECT_TRUE(steps.calls.empty());
  EXPECT_TRUE(progress.snapshot().empty());
}

TEST_F(SyncCourse, NothingConfiguredLogsNoNewsgroupsAndTheSummary) {
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(log.snapshot(), (std::vector<LogLine>{kNoNewsgroups, kBlank, kSummaryOk}));
  // No download, and no group list written for an empty table.
  EXPECT_EQ(steps.calls, (std::vector<std::string>{"loadUserConfig", "readHandheldGroups",
                                                   "pruneListFiles", "resetGroupHistory",
                                                   "mergeHandheldGroups",
                                                   "writeArticlesAndCounts"}));
  EXPECT_EQ(sync.calls, (std::vector<std::string>{"register", "unregister 4660"}));
  // Yielding belongs to the wait for a worker that outlives the window. Here none was needed.
  EXPECT_EQ(sync.yields, 0);
  EXPECT_EQ(steps.configPath, "C:\\Palm\\Bob\\Zennet\\zn.dat");
  const std::vector<std::string> p = progress.snapshot();
  // Guards the two index reads below. The range is set before the window is marked active, and it
  // is 0 because no newsgroup supplies a maximum.
  ASSERT_GE(p.size(), 4u);
  EXPECT_EQ(p[0], "range 0: Connecting to server...");
  EXPECT_EQ(p[1], "markActive");
  // The final wait ends with one more 500 ms sleep.
  const std::vector<int> sleeps = clock.snapshot();
  ASSERT_FALSE(sleeps.empty());
  // No 300 ms sleep may show up here; that one is seen first in the runs that end by an error or a
  // cancel.
  for (int ms : sleeps) EXPECT_EQ(ms, 500);
}

TEST_F(SyncCourse, ConfiguredGroupsAreDownloadedOnTheWorkerAndStored) {
  // The third argument turns alt.off off, so its maximum of 4 is passed over and the 7 of
  // comp.lang.c becomes the range.
  steps.groups = {group("alt.off", 4, true), group("comp.lang.c", 7), group("misc.test", 3)};
  steps.handheld = {HandheldGroup{"rec.only", 3, 12}};
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(steps.calls,
            (std::vector<std::string>{"loadUserConfig", "readHandheldGroups", "pruneListFiles",
                                      "resetGroupHistory", "downloadNewsgroups",
                                      "mergeHandheldGroups", "writeGroupList",
                                      "writeArticlesAndCounts"}));
  // openConduit is called on the test's own thread, so a different id proves that the download ran
  // on the worker.
  EXPECT_NE(steps.downloadThread, std::this_thread::get_id());
  EXPECT_EQ(steps.rowsAtDownload, 3u);
  // The merge adds the handheld's rec.only to the three configured rows, which is why four are
  // written after three were seen by the download.
  EXPECT_EQ(steps.rowsWritten, 4u);
  EXPECT_EQ(log.snapshot(), (std::vector<LogLine>{kBlank, kSummaryOk}));
  // The range is the first enabled group's maximum.
  EXPECT_EQ(progress.snapshot()[0], "range 7: Connecting to server...");
  EXPECT_EQ(sync.calls, (std::vector<std::string>{"register", "unregister 4660"}));
}

// ZNMain would not open: without the handheld's list nothing is posted, downloaded or
// rewritten, and the synchronization ends without its summary.
TEST_F(SyncCourse, AnUnreadHandheldListStopsBeforeTheWorker) {
  steps.groups = {group("comp.lang.c", 7)};
  steps.handheldUnread = true;
  // The failure is told only through the log; the return value is still 0 and the registration is
  // still released.
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(steps.calls, (std::vector<std::string>{"loadUserConfig", "readHandheldGroups"}));
  EXPECT_EQ(log.snapshot(),
            (std::vector<LogLine>{{"Zennet - Could not sync newsgroups. 1", kLogError, 0}}));
  EXPECT_EQ(sync.calls, (std::vector<std::string>{"register", "unregister 4660"}));
  EXPECT_TRUE(progress.snapshot().empty());
}

// What the HotSync thread writes after the worker, for each outcome of the writes.
TEST_F(SyncCourse, OutcomesOfTheFinalWrites) {
  struct Case {
    int32_t groupList;
    int32_t articles;
    std::vector<LogLine> log;
    bool articlesWritten;
  };
  // The group list is written first and decides whether the articles follow. If it fails, an error
  // line replaces the summary and the articles are not written; if only the articles fail, the
  // summary is logged as failed.
  const Case cases[] = {
      {0, 0, {kBlank, kSummaryOk}, true},
      {0, 0x4004, {kBlank, kSummaryFailed}, true},
      {0x4003, 0, {{"Zennet - Could not sync newsgroups. 1", kLogError, 0}}, false},
  };
  for (const Case& c : cases) {
    // Each case gets fresh recorders, because calls and log lines left from the case before would
    // break the exact comparisons.
    FakeSyncManager s;
    RecordingLog l;
    RecordingProgress p{RecordingProgress::Modal::kWaitForClose};
    FakeSteps st;
    st.groups = {group("comp.lang.c", 5)};
    st.groupListResult = c.groupList;
    st.articlesResult = c.articles;
    SyncProperties props{0, "C:\\U\\Zennet"};
    EXPECT_EQ(openConduit(SyncServices{s, l, p, clock, net, protector}, props, st), 0);
    EXPECT_EQ(l.snapshot(), c.log);
    EXPECT_EQ(st.calls.back() == "writeArticlesAndCounts", c.articlesWritten);
    EXPECT_EQ(s.calls, (std::vector<std::string>{"register", "unregister 4660"}));
  }
}

TEST_F(SyncCourse, WorkerErrorWritesNothingAndYieldsUntilTheWorkerEnds) {
  steps.groups = {group("comp.lang.c", 5)};
  steps.downloadResult = 0x4002;
  // The worker lingers after closing the window until the HotSync thread has yielded.
  progress.afterClose = [&] { sync.yielded.wait(); };
  EXPECT_EQ(run(), 0);
  // The download being the last step shows that nothing was merged or written after the error.
  EXPECT_EQ(steps.calls.back(), "downloadNewsgroups");
  EXPECT_TRUE(log.snapshot().empty());
  EXPECT_GE(sync.yields, 1);
  EXPECT_EQ(sync.calls.front(), "register");
  EXPECT_EQ(sync.calls.back(), "unregister 4660");
  EXPECT_EQ(clock.snapshot().front(), 300);
  const std::vector<std::string> p = progress.snapshot();
  EXPECT_NE(std::find(p.begin(), p.end(), "markInactive"), p.end());
}

TEST_F(SyncCourse, UnexpectedWorkerFailureWritesNothing) {
  steps.groups = {group("comp.lang.c", 5)};
  // The exception is thrown on the worker, where the caller's thread cannot catch it. It has to be
  // stopped there, and the run then ends like one with an error result.
  steps.download = [](SyncContext&) -> int32_t { throw std::runtime_error("broken"); };
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(steps.calls.back(), "downloadNewsgroups");
  EXPECT_TRUE(log.snapshot().empty());
  EXPECT_EQ(sync.calls.back(), "unregister 4660");
}

TEST_F(SyncCourse, FailureOnTheHotSyncThreadStillUnregistersAndWaitsForTheWorker) {
  steps.groups = {group("comp.lang.c", 5)};
  struct Throwing : FakeSteps {
    // The merge is the first step on the HotSync thread after the download, so the throw comes
    // when the table is filled but nothing is written yet.
    void mergeHandheldGroups(SyncContext&) override { throw std::bad_alloc(); }
  } throwing;
  throwing.groups = steps.groups;
  SyncProperties props{0, "C:\\U\\Zennet"};
  EXPECT_EQ(openConduit(services(), props, throwing), 0);
  EXPECT_EQ(sync.calls, (std::vector<std::string>{"register", "unregister 4660"}));
  EXPECT_TRUE(log.snapshot().empty());
}

// The user cancels while the first group downloads: the worker sees cancelRequested,
// the HotSync thread yields while it waits, and what was taken is stored.
int32_t downloadUntilCancelled(SyncContext& ctx, RecordingProgress& progress, FakeSyncManager& sync) {
  // The article is added before the cancel, so there is something in the first row that must
  // survive it.
  ctx.table[0].articles.push_back(Article{});
  progress.cancel();
  while (!ctx.cancelRequested) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Keeps the worker alive after it has seen the cancel until the HotSync thread has yielded once,
  // so the callers can count on a yield.
  sync.yielded.wait();
  return 0;
}

TEST_F(SyncCourse, CancelStoresWhatWasDownloaded) {
  steps.groups = {group("comp.lang.c", 5), group("misc.test", 5)};
  steps.download = [&](SyncContext& ctx) { return downloadUntilCancelled(ctx, progress, sync); };
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(steps.articlesStored, 1u);
  // The merge must not begin while the worker may still be adding articles to the table.
  EXPECT_TRUE(steps.workerDoneAtMerge);
  EXPECT_EQ(log.snapshot(), (std::vector<LogLine>{kBlank, kSummaryOk}));
  EXPECT_GE(sync.yields, 1);
  EXPECT_EQ(sync.calls.back(), "unregister 4660");
  const std::vector<int> sleeps = clock.snapshot();
  // The wait after a cancel starts with a 300 ms sleep, and the run still closes with the usual
  // 500 ms one.
  EXPECT_EQ(sleeps.front(), 300);
  EXPECT_EQ(sleeps.back(), 500);
}

TEST_F(SyncCourse, SecondSyncAfterACancelStartsFresh) {
  steps.groups = {group("comp.lang.c", 5)};
  steps.download = [&](SyncContext& ctx) { return downloadUntilCancelled(ctx, progress, sync); };
  ASSERT_EQ(run(), 0);

  // The first window has been cancelled, so the second run gets a new one. The log and the Sync
  // Manager are shared, which is why four log lines are expected at the end.
  RecordingProgress second{RecordingProgress::Modal::kWaitForClose};
  FakeSteps again;
  again.groups = {group("comp.lang.c", 5)};
  // Both start as true so that the test also fails if the download step is never called.
  bool cancelAtStart = true, doneAtStart = true;
  again.download = [&](SyncContext& ctx) {
    cancelAtStart = ctx.cancelRequested;
    doneAtStart = ctx.workerDone;
    ctx.table[0].articles.push_back(Article{});
    return 0;
  };
  SyncProperties props{0, "C:\\Palm\\Bob\\Zennet"};
  EXPECT_EQ(openConduit(SyncServices{sync, log, second, clock, net, protector}, props, again), 0);
  EXPECT_FALSE(cancelAtStart);
  EXPECT_FALSE(doneAtStart);
  EXPECT_EQ(again.articlesStored, 1u);
  EXPECT_EQ(log.snapshot(), (std::vector<LogLine>{kBlank, kSummaryOk, kBlank, kSummaryOk}));
}

TEST_F(SyncCourse, TheTableHoldsThirtyRows) {
  for (int i = 0; i < 40; ++i) steps.groups.push_back(group("g" + std::to_string(i), 1));
  EXPECT_EQ(run(), 0);
  // Of the 40 configured newsgroups the last 10 get no row, and the run still returns 0 without
  // treating this as an error.
  EXPECT_EQ(steps.rowsAtDownload, 30u);
}

TEST(UserFolder, IsThePathInFrontOfTheConduitFolder) {
  const struct {
    const char* path;
    const char* folder;
  } cases[] = {
      {"C:\\Palm\\Bob\\Zennet", "C:\\Palm\\Bob\\"},
      {"C:\\Palm\\Bob\\Zennet\\", "C:\\Palm\\Bob\\"},
      // A "Zennet" higher up does not count when the last folder is the conduit's.
      {"C:\\Zennet\\Palm\\Bob\\Zennet", "C:\\Zennet\\Palm\\Bob\\"},
      {"C:\\Palm\\Bob\\Zennet2\\x", "C:\\Palm\\Bob\\"},
      // No conduit folder named: the path is the user's folder.
      {"C:\\Palm\\Bob", "C:\\Palm\\Bob\\"},
      {"C:\\Palm\\Bob\\", "C:\\Palm\\Bob\\"},
      {"", ""},
  };
  // The result ends in a backslash whether or not the path did, except that an empty path stays
  // empty. "Zennet2" is accepted too, so the match is on the start of the folder's name.
  for (const auto& c : cases) EXPECT_EQ(userFolderFromPath(c.path), c.folder) << c.path;
  // The folder would be 1501 characters long with its backslash, but the result is cut to 999.
  EXPECT_EQ(userFolderFromPath(std::string(1500, 'a') + "\\Zennet").size(), 999u);
}

}  // namespace
