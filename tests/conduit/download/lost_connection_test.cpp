// A connection the server closes outside an article's transfer: made again for the next
// newsgroup (once per newsgroup), and the group whose walk it cut keeps its old number, as
// does a group whose LAST met a server fault.
#include <gtest/gtest.h>

#include <functional>

#include "conduit/download/download.h"
#include "nntp/connection.h"
#include "tests/conduit/download/download_world.h"

namespace {

using dltest::bodyReply;
using dltest::FakeArticle;
using dltest::headReply;
using dltest::World;
using zntest::ScriptedNntpServer;
using zntest::ServerScript;

const char kGreeting[] = "200 news.test ready (posting ok)\r\n";

std::vector<FakeArticle> articles() {
  return {{"3", "<a3@x>", "Third", ""}, {"2", "<a2@x>", "Second", ""}, {"1", "<a1@x>", "First", ""}};
}

// GROUP and STAT of group, then HEAD, BODY and LAST for the first `served` articles; the
// last LAST finds no older article when all three are served.
void serveGroup(ServerScript& s, const std::string& group, size_t served) {
  auto arts = articles();
  s.reply("211 3 1 3 " + group + "\r\n").reply("223 3 <a3@x> status\r\n");
  for (size_t i = 0; i < served; ++i) {
    s.reply(headReply(arts[i])).reply(bodyReply(arts[i]));
    if (i + 1 == served) break;
    s.reply("223 " + arts[i + 1].number + " " + arts[i + 1].messageId + " r\r\n");
  }
  if (served == 3) s.reply("422 No previous article to retrieve\r\n");
}

// test.a's first article, then a second whose body is over the 1000-byte limit.
void serveCutOffSecond(ServerScript& s) {
  serveGroup(s, "test.a", 1);
  FakeArticle big{"2", "<a2@x>", "Second", ""};
  big.body = std::string(3000, 'x') + "\r\n";
  s.reply("223 2 <a2@x> r\r\n").reply(headReply(big)).reply(bodyReply(big));
}

std::string groupCommands(const std::string& group, size_t served, bool lastAfter = true) {
  std::string c = "GROUP " + group + "\r\nSTAT 3\r\n";
  for (size_t i = 0; i < served; ++i) c += i + 1 < served || lastAfter ? "HEAD\r\nBODY\r\nLAST\r\n" : "HEAD\r\nBODY\r\n";
  return c;
}

const std::string kWalked = groupCommands("test.b", 3);

struct LostCase {
  const char* name;
  std::function<void(ScriptedNntpServer&)> script;  // every connection's script
  std::vector<std::string> sent;                    // what the client sent on each
  std::vector<size_t> taken;                        // per group
  std::vector<std::optional<std::string>> walkedTo;  // per group
  std::vector<std::string> log;
};

class LostConnection : public ::testing::TestWithParam<LostCase> {};

TEST_P(LostConnection, TheNextGroupGetsANewConnection) {
  const LostCase& c = GetParam();
  World w;
  ScriptedNntpServer server;
  c.script(server);
  server.start();
  w.useServer(server);
  for (size_t i = 0; i < c.taken.size(); ++i) {
    zn::GroupEntry& g = w.addGroup(std::string("test.") + char('a' + i), 10);
    g.config.maxSize = 1000;
  }

  EXPECT_EQ(zn::downloadNewsgroups(w.ctx()), 0);
  w.ctx().connection->close();
  EXPECT_EQ(server.finish(), c.sent);
  for (size_t i = 0; i < c.taken.size(); ++i) {
    SCOPED_TRACE(i);
    const zn::GroupEntry& row = w.ctx().table[i];
    EXPECT_EQ(row.articles.size(), c.taken[i]);
    EXPECT_EQ(row.newCount, int32_t(c.taken[i]));
    EXPECT_EQ(row.walkedTo, c.walkedTo[i]);
  }
  EXPECT_EQ(w.log.texts(), c.log);
  EXPECT_FALSE(w.ctx().cancelRequested);
}

const std::optional<std::string> kKept;  // the old number stays
const std::optional<std::string> k3("3");

INSTANTIATE_TEST_SUITE_P(
    Download, LostConnection,
    ::testing::Values(
        LostCase{"closedAtLast",
                 [](ScriptedNntpServer& s) {
                   ServerScript& one = s.nextConnection().send(kGreeting);
                   serveGroup(one, "test.a", 1);
                   one.readLine().hangUp();
                   serveGroup(s.nextConnection().send(kGreeting), "test.b", 3);
                 },
                 {groupCommands("test.a", 1), kWalked},
                 {1, 3},
                 {kKept, k3},
                 {}},
        LostCase{"closedAtGroup",
                 [](ScriptedNntpServer& s) {
                   ServerScript& one = s.nextConnection().send(kGreeting);
                   serveGroup(one, "test.a", 3);
                   one.readLine().hangUp();
                   serveGroup(s.nextConnection().send(kGreeting), "test.b", 3);
                 },
                 {groupCommands("test.a", 3) + "GROUP test.b\r\n", kWalked},
                 {3, 3},
                 {k3, k3},
                 {}},
        LostCase{"closedAtStat",
                 [](ScriptedNntpServer& s) {
                   ServerScript& one = s.nextConnection().send(kGreeting);
                   serveGroup(one, "test.a", 3);
                   one.reply("211 3 1 3 test.b\r\n").readLine().hangUp();
                   serveGroup(s.nextConnection().send(kGreeting), "test.b", 3);
                 },
                 {groupCommands("test.a", 3) + "GROUP test.b\r\nSTAT 3\r\n", kWalked},
                 {3, 3},
                 {k3, k3},
                 {}},
        // A server fault at LAST is no oldest article: the walk ends keeping the old
        // number, and the connection goes on.
        LostCase{"refusedAtLast",
                 [](ScriptedNntpServer& s) {
                   ServerScript& one = s.nextConnection().send(kGreeting);
                   serveGroup(one, "test.a", 1);
                   one.reply("503 Program fault\r\n");
                   serveGroup(one, "test.b", 3);
                 },
                 {groupCommands("test.a", 1) + kWalked},
                 {1, 3},
                 {kKept, k3},
                 {}},
        // The new connection for test.b closes at GROUP too: test.b is not tried a third
        // time, test.c gets a connection of its own.
        LostCase{"oncePerGroup",
                 [](ScriptedNntpServer& s) {
                   ServerScript& one = s.nextConnection().send(kGreeting);
                   serveGroup(one, "test.a", 1);
                   one.readLine().hangUp();
                   s.nextConnection().send(kGreeting).readLine().hangUp();
                   serveGroup(s.nextConnection().send(kGreeting), "test.c", 3);
                 },
                 {groupCommands("test.a", 1), "GROUP test.b\r\n", groupCommands("test.c", 3)},
                 {1, 0, 3},
                 {kKept, kKept, k3},
                 {"Zennet - Could not open newsgroup test.b."}},
        // After a body over the limit the connection is made again to resynchronise; that
        // new connection closes before its greeting: the walk ends, keeping the old number.
        LostCase{"resynchronisationFails",
                 [](ScriptedNntpServer& s) {
                   serveCutOffSecond(s.nextConnection().send(kGreeting));
                   s.nextConnection().hangUp();
                   serveGroup(s.nextConnection().send(kGreeting), "test.b", 3);
                 },
                 {groupCommands("test.a", 2, false), "", kWalked},
                 {2, 3},
                 {kKept, k3},
                 {"Zennet - Disconnected on connect to server."}},
        // The new connection refuses to select the article again (at STAT, or already at
        // GROUP): the walk cannot go on from there and ends, keeping the old number;
        // test.b gets a connection of its own.
        LostCase{"resynchronisationRefusedAtStat",
                 [](ScriptedNntpServer& s) {
                   serveCutOffSecond(s.nextConnection().send(kGreeting));
                   s.nextConnection().send(kGreeting).reply("211 3 1 3 test.a\r\n").reply(
                       "223 3 <a3@x> status\r\n").reply("503 Program fault\r\n");
                   serveGroup(s.nextConnection().send(kGreeting), "test.b", 3);
                 },
                 {groupCommands("test.a", 2, false), "GROUP test.a\r\nSTAT 3\r\nSTAT 2\r\n",
                  kWalked},
                 {2, 3},
                 {kKept, k3},
                 {}},
        LostCase{"resynchronisationRefusedAtGroup",
                 [](ScriptedNntpServer& s) {
                   serveCutOffSecond(s.nextConnection().send(kGreeting));
                   s.nextConnection().send(kGreeting).reply("403 Internal fault\r\n");
                   serveGroup(s.nextConnection().send(kGreeting), "test.b", 3);
                 },
                 {groupCommands("test.a", 2, false), "GROUP test.a\r\n", kWalked},
                 {2, 3},
                 {kKept, k3},
                 {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
