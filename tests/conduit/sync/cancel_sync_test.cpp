// A whole synchronization on the worker and HotSync threads, cancelled by the user while
// a newsgroup downloads: what arrived before the cancel is stored on the handheld, the
// summary is still written, and only the newsgroups walked to their end move their last
// article number on.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "conduit/sync/sync.h"
#include "lib/userconfig/config_file.h"
#include "net/socket.h"
#include "platform/syncmgr/handheld.h"
#include "platform/syncmgr/pdb.h"
#include "sdk/hotsync/services.h"
#include "tests/support/conduit/download_world.h"

namespace {

std::vector<zn::PdbRecord> records(const zn::Handheld& handheld, const char* name) {
  zn::PdbDatabase db;
  if (!zn::parsePdb(zntest::readFileBytes(handheld.databasePath(name)), db)) return {};
  return db.records;
}

using dltest::bodyReply;
using dltest::FakeArticle;
using dltest::headReply;

// One HotSync of the newsgroups test.a and test.b ("new messages only", 10 each) against
// server, cancelled after cancelAfter steps of the bar.
class CancelledSync : public ::testing::Test {
 protected:
  void run(zntest::ScriptedNntpServer& server, int cancelAfter) {
    std::filesystem::create_directory(user.path() + "Zennet");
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
      g.flags = zn::GroupConfig::kNewMessagesOnly | zn::GroupConfig::kLeaveOldMessages;
      config.groups.push_back(g);
    }
    ASSERT_TRUE(
        zn::writeUserConfig(zn::hostPath(user.path() + "Zennet\\zn.dat"), config, protector));
    zntest::writeFileBytes(lastArticles(), "test.a 1\r\ntest.b 1\r\n");

    zn::Handheld handheld(palm.path());
    // The handheld lists both newsgroups already, so their lines are kept.
    zn::PdbDatabase main;
    main.name = "ZNMain";
    main.type = zn::fourCC("ZDta");
    main.creator = zn::kCreator;
    main.records = {{1, 0, std::string("test.a\0" "0\0", 9)}, {2, 0, std::string("test.b\0" "1\0", 9)}};
    main.uniqueIdSeed = 3;
    zntest::writeFileBytes(handheld.databasePath("ZNMain"), zn::serializePdb(main));
    // The user presses Cancel once the worker has stepped the bar cancelAfter times.
    zntest::RecordingProgress progress(zntest::RecordingProgress::Modal::kWaitForClose,
                                       cancelAfter);
    zn::NetStack& net = zn::systemNetStack();
    net.receiveTimeoutMs = 5000;
    zn::SyncProperties props;
    props.path = user.path() + "Zennet";
    EXPECT_EQ(zn::openConduit(zn::SyncServices{handheld, log, progress, zn::systemClock(), net,
                                               protector},
                              props),
              0);
    server.finish();
    stored = records(handheld, "ZNSecondary").size();
    counts = records(handheld, "ZNNumbers");
  }
  std::string lastArticles() const { return user.path() + "Zennet/zensetlst.dat"; }
  // zensetlst.dat without the CRs of its CR LF line ends.
  std::string lastNumbers() const {
    std::string text = zntest::readFileBytes(lastArticles());
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
  }

  zntest::TempDir user, palm;
  dltest::Log log;
  size_t stored = 0;
  std::vector<zn::PdbRecord> counts;
};

const std::vector<FakeArticle> kArticles = {{"4", "<a4@x>", "Four", ""},
                                            {"3", "<a3@x>", "Three", ""},
                                            {"2", "<a2@x>", "Two", ""}};

TEST_F(CancelledSync, InTheFirstNewsgroupStoresWhatArrivedAndKeepsItsLastNumber) {
  zntest::ScriptedNntpServer server;
  zntest::ServerScript& s = server.nextConnection().send("200 ready\r\n");
  s.reply("211 4 1 4 test.a\r\n").reply("223 4 <a4@x> status\r\n");
  s.reply(headReply(kArticles[0])).reply(bodyReply(kArticles[0])).reply("223 3 <a3@x> r\r\n");
  s.reply(headReply(kArticles[1])).reply(bodyReply(kArticles[1])).reply("223 2 <a2@x> r\r\n");
  // The third article comes late: by then the user has cancelled.
  s.readLine().pause(1500).send(headReply(kArticles[2])).reply(bodyReply(kArticles[2]));
  run(server, 2);

  // Two articles of test.a reached the handheld; test.b was never visited.
  EXPECT_EQ(stored, 2u);
  ASSERT_EQ(counts.size(), 2u);
  EXPECT_EQ(counts[0].bytes, std::string("2", 2));
  EXPECT_EQ(counts[1].bytes, std::string("0", 2));
  ASSERT_GE(log.lines.size(), 2u);
  std::vector<dltest::Entry> tail(log.lines.end() - 2, log.lines.end());
  EXPECT_EQ(tail, (std::vector<dltest::Entry>{{"", 19, 0}, {"Zennet", 20, 0}}));
  // The next HotSync fetches what this one did not (the two stored are passed over).
  EXPECT_EQ(lastNumbers(), "test.a 1\ntest.b 1\n");
}

TEST_F(CancelledSync, InALaterNewsgroupTheEarlierOnesMoveOn) {
  zntest::ScriptedNntpServer server;
  zntest::ServerScript& s = server.nextConnection().send("200 ready\r\n");
  s.reply("211 2 1 4 test.a\r\n").reply("223 4 <a4@x> status\r\n");
  s.reply(headReply(kArticles[0])).reply(bodyReply(kArticles[0]));
  s.reply("422 No previous article to retrieve\r\n");
  s.reply("211 3 1 9 test.b\r\n").reply("223 9 <b9@x> status\r\n");
  // test.b's first article comes late: the user has cancelled once test.a's bar was full.
  s.readLine().pause(1500).send(headReply({"9", "<b9@x>", "Nine", ""}));
  run(server, 10);

  EXPECT_EQ(stored, 1u);
  EXPECT_EQ(lastNumbers(), "test.a 4\ntest.b 1\n");
}

TEST_F(CancelledSync, ConnectionLostInTheMiddleOfANewsgroupKeepsItsLastNumber) {
  zntest::ScriptedNntpServer server;
  zntest::ServerScript& s = server.nextConnection().send("200 ready\r\n");
  s.reply("211 4 1 4 test.a\r\n").reply("223 4 <a4@x> status\r\n");
  s.reply(headReply(kArticles[0])).reply(bodyReply(kArticles[0])).reply("223 3 <a3@x> r\r\n");
  s.reply(headReply(kArticles[1])).readLine().send("222 3 <a3@x> body\r\nHalf").hangUp();
  run(server, 1000);

  EXPECT_EQ(stored, 1u);
  std::vector<std::string> texts = log.texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Zennet - Connection lost during transfer."),
            texts.end());
  EXPECT_EQ(lastNumbers(), "test.a 1\ntest.b 1\n");
}

}  // namespace
