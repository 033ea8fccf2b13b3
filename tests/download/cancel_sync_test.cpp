// A whole synchronization on the worker and HotSync threads, cancelled by the user while
// the first newsgroup downloads: what arrived before the cancel is stored on the handheld
// and the summary is still written.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "conduit/sync.h"
#include "conduit/userconfig/config_file.h"
#include "nntp/socket.h"
#include "platform/syncmgr/handheld.h"
#include "platform/syncmgr/pdb.h"
#include "tests/download/download_world.h"

namespace {

std::vector<zn::PdbRecord> records(const zn::Handheld& handheld, const char* name) {
  zn::PdbDatabase db;
  if (!zn::parsePdb(zntest::readFileBytes(handheld.databasePath(name)), db)) return {};
  return db.records;
}

using dltest::bodyReply;
using dltest::FakeArticle;
using dltest::headReply;

// The window: the user presses Cancel once the worker has stepped the bar twice.
class CancellingProgress : public zn::SyncProgress {
 public:
  void setProgress(int32_t, const std::string&) override {}
  void setPendingText(const std::string&) override {}
  void stepProgress() override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++steps_;
    cv_.notify_all();
  }
  int runModal() override {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [&] { return steps_ >= 2 || closed_; });
    return closed_ ? 0 : 2;
  }
  void markInactive() override {}
  void closeWithResult0() override {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int steps_ = 0;
  bool closed_ = false;
};

TEST(CancelledSync, StoresWhatArrivedAndWritesTheSummary) {
  zntest::TempDir user, palm;
  std::filesystem::create_directory(user.path() + "Zennet");
  std::vector<FakeArticle> arts = {{"4", "<a4@x>", "Four", ""}, {"3", "<a3@x>", "Three", ""},
                                   {"2", "<a2@x>", "Two", ""}, {"1", "<a1@x>", "One", ""}};
  zntest::ScriptedNntpServer server;
  zntest::ServerScript& s = server.nextConnection().send("200 ready\r\n");
  s.reply("211 4 1 4 test.a\r\n").reply("223 4 <a4@x> status\r\n");
  s.reply(headReply(arts[0])).reply(bodyReply(arts[0])).reply("223 3 <a3@x> r\r\n");
  s.reply(headReply(arts[1])).reply(bodyReply(arts[1])).reply("223 2 <a2@x> r\r\n");
  // The third article comes late: by then the user has cancelled.
  s.readLine().pause(1500).send(headReply(arts[2])).reply(bodyReply(arts[2]));
  server.start();

  zntest::PlainProtector protector;
  zn::UserConfig config;
  config.server = "127.0.0.1";
  config.port = server.port();
  for (const char* name : {"test.a", "test.b"}) {
    zn::GroupConfig g;
    g.name = name;
    g.maxMessages = 10;
    g.maxSize = 10000;
    g.lastUpdated = "Never";
    config.groups.push_back(g);
  }
  ASSERT_TRUE(zn::writeUserConfig(zn::hostPath(user.path() + "Zennet\\zn.dat"), config, protector));

  zn::Handheld handheld(palm.path());
  dltest::Log log;
  CancellingProgress progress;
  zn::NetStack& net = zn::systemNetStack();
  net.receiveTimeoutMs = 5000;
  zn::SyncProperties props;
  props.path = user.path() + "Zennet";
  EXPECT_EQ(zn::openConduit(zn::SyncServices{handheld, log, progress, zn::systemClock(), net,
                                             protector},
                            props),
            0);
  server.finish();

  // Two articles of test.a reached the handheld; test.b was never visited.
  EXPECT_EQ(records(handheld, "ZNSecondary").size(), 2u);
  auto numbers = records(handheld, "ZNNumbers");
  ASSERT_EQ(numbers.size(), 2u);
  EXPECT_EQ(numbers[0].bytes, std::string("2", 2));
  EXPECT_EQ(numbers[1].bytes, std::string("0", 2));
  ASSERT_GE(log.lines.size(), 2u);
  std::vector<dltest::Entry> tail(log.lines.end() - 2, log.lines.end());
  EXPECT_EQ(tail, (std::vector<dltest::Entry>{{"", 19, 0}, {"Zennet", 20, 0}}));
}

}  // namespace
