// Stand-ins for a synchronization's Sync Manager and steps: a Sync Manager that records
// its calls, and steps that note their order. The other services' doubles are in
// tests/support and are named here too.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "conduit/sync/sync.h"
#include "lib/base/system.h"
#include "lib/userconfig/protect.h"
#include "net/socket.h"
#include "sdk/hotsync/services.h"
#include "tests/support/fake_clock.h"
#include "tests/support/idle_services.h"
#include "tests/support/recording_log.h"
#include "tests/support/recording_progress.h"

namespace zntest::course {

using namespace zn;
using zntest::FakeClock;
using zntest::LogLine;
using zntest::NoNet;
using zntest::PlainProtector;
using zntest::RecordingLog;
using zntest::RecordingProgress;

// A latch the two threads use to meet.
class Signal {
 public:
  // The latch stays set for good, so a wait that comes after set returns at once and it does not
  // matter which thread arrives first.
  void set() {
    std::lock_guard<std::mutex> lock(mutex_);
    set_ = true;
    cv_.notify_all();
  }
  // The condition is checked again on each wake, so a spurious wake does not end the wait. There
  // is no time limit: a signal that is never set blocks the test.
  void wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [&] { return set_; });
  }
  bool isSet() {
    std::lock_guard<std::mutex> lock(mutex_);
    return set_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool set_ = false;
};

// Lets the course register, yield and unregister. The database and card calls all go to fail, so a
// course that makes one of them itself shows up as a test failure.
class FakeSyncManager : public SyncManager {
 public:
  int32_t registerConduit(uint32_t& handle) override {
    calls.push_back("register");
    // The handle is written only when registration succeeds. A course that passes it back leaves
    // "unregister 4660" in calls, which is 0x1234 in decimal.
    if (registerResult == 0) handle = 0x1234;
    return registerResult;
  }
  int32_t unregisterConduit(uint32_t handle) override {
    calls.push_back("unregister " + std::to_string(handle));
    return 0;
  }
  int32_t openDatabase(const std::string&, uint8_t, uint8_t, uint8_t&) override { return fail(); }
  int32_t createDatabase(const DbCreateInfo&, uint8_t&) override { return fail(); }
  int32_t closeDatabase(uint8_t) override { return fail(); }
  int32_t writeRecord(uint8_t, uint32_t, const void*, uint32_t) override { return fail(); }
  int32_t removeRecord(uint8_t, uint32_t) override { return fail(); }
  int32_t readRecordByIndex(uint8_t, uint16_t, void*, uint16_t, uint32_t&, uint32_t&) override {
    return fail();
  }
  int32_t removeAllRecords(uint8_t) override { return fail(); }
  // Not noted in calls, which has no lock: another thread may watch the atomic count and the latch
  // instead. The latch marks the first yield only, since it stays set.
  int32_t yieldCycles(uint16_t cycles) override {
    EXPECT_EQ(cycles, 1);
    ++yields;
    yielded.set();
    return 0;
  }
  int32_t readCardInfo(uint8_t, uint32_t&) override { return fail(); }

  // ADD_FAILURE does not stop the test, so the caller goes on with -1 as its result.
  int32_t fail() {
    ADD_FAILURE() << "the course itself touches no database";
    return -1;
  }

  int32_t registerResult = 0;
  std::vector<std::string> calls;  // HotSync thread only
  std::atomic<int> yields{0};
  Signal yielded;
};

inline GroupConfig group(const std::string& name, int32_t maxMessages, bool disabled = false) {
  GroupConfig g;
  g.name = name;
  g.maxMessages = maxMessages;
  g.disabled = disabled;
  return g;
}

// The other modules: a record of the order of calls and what they saw.
class FakeSteps : public SyncSteps {
 public:
  // Checks that the context is still in its starting state before the test's groups replace those
  // in the configuration.
  void loadUserConfig(SyncContext& ctx) override {
    call("loadUserConfig");
    configPath = ctx.conduitFile("zn.dat");
    EXPECT_FALSE(ctx.cancelRequested);
    EXPECT_FALSE(ctx.workerDone);
    EXPECT_EQ(ctx.workerResult, 0);
    ctx.config.groups = groups;
  }
  void readHandheldGroups(SyncContext& ctx) override {
    call("readHandheldGroups");
    ctx.handheld = handheld;
    ctx.handheldUnread = handheldUnread;
  }
  void pruneListFiles(SyncContext&) override { call("pruneListFiles"); }
  void resetGroupHistory(SyncContext&) override { call("resetGroupHistory"); }
  // The download hook, when set, decides the result and downloadResult is ignored. The table size
  // is noted first, so it holds even if the hook changes the table.
  int32_t downloadNewsgroups(SyncContext& ctx) override {
    call("downloadNewsgroups");
    downloadThread = std::this_thread::get_id();
    rowsAtDownload = ctx.table.size();
    if (download) return download(ctx);
    return downloadResult;
  }
  // Adds a row for each handheld group without looking for its name in the table: two rows and one
  // handheld group make three rows, even when the name is already there.
  void mergeHandheldGroups(SyncContext& ctx) override {
    call("mergeHandheldGroups");
    workerDoneAtMerge = ctx.workerDone;
    for (const HandheldGroup& h : ctx.handheld) {
      GroupEntry row;
      row.config.name = h.name;
      row.fromConfig = false;
      ctx.table.push_back(row);
    }
  }
  int32_t writeGroupList(SyncContext& ctx) override {
    call("writeGroupList");
    rowsWritten = ctx.table.size();
    return groupListResult;
  }
  int32_t writeArticlesAndCounts(SyncContext& ctx) override {
    call("writeArticlesAndCounts");
    // Adds to the total instead of setting it, so a second call would count the same articles
    // again.
    for (const GroupEntry& row : ctx.table) articlesStored += row.articles.size();
    return articlesResult;
  }
  // Locked because the download may run on another thread than the other steps. The lock covers
  // calls alone; the plain result fields are for reading once the course is over.
  void call(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex);
    calls.push_back(name);
  }

  std::vector<GroupConfig> groups;
  std::vector<HandheldGroup> handheld;
  bool handheldUnread = false;  // ZNMain would not open
  int32_t downloadResult = 0;
  int32_t groupListResult = 0;
  int32_t articlesResult = 0;
  std::function<int32_t(SyncContext&)> download;

  std::mutex mutex;
  std::vector<std::string> calls;
  std::string configPath;
  std::thread::id downloadThread;
  size_t rowsAtDownload = 0;
  size_t rowsWritten = 0;
  size_t articlesStored = 0;
  bool workerDoneAtMerge = false;
};

}  // namespace zntest::course
