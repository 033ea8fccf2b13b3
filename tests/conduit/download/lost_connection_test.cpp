// A connection the server closes outside an article's transfer: made again for the next
// newsgroup (once per newsgroup), and the group whose walk it cut keeps its old number, as
// does a group whose LAST met a server fault.
#include <gtest/gtest.h>

#include <functional>

#include "conduit/download/download.h"
#include "nntp/connection.h"
#include "tests/support/conduit/download_world.h"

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

namespace {

// A server that stops answering costs one receive time-out where it stopped, and at most one
// more for the connection made again after it: a new connection that fails (no greeting, a
// login that fails) ends that server for the HotSync, and its later newsgroups go on as for
// an unreachable server. Counted by the connections the server accepted and by the log: a
// time-out is one connection that the client gave up on.
struct StallCase {
  const char* name;
  bool login;    // the server wants AUTHINFO
  bool posting;  // an article waits in ZNPosted
  std::function<void(ServerScript&)> first, second;  // the two connections' scripts
  size_t connections;                                 // accepted by the server
  std::vector<std::string> sent;  // on each connection; not compared when empty
  std::vector<std::string> log;
  bool cancelled;  // "Connection lost during transfer." ends the HotSync
};

class ServerStops : public ::testing::TestWithParam<StallCase> {};

void logIn(ServerScript& s) { s.reply("381 Enter password\r\n").reply("281 Ok\r\n"); }

const std::string kLogin = "AUTHINFO USER ann\r\nAUTHINFO PASS pw\r\n";
const std::string kUnreachable = "Zennet - Failed to form connection to server 127.0.0.1.";
const std::string kNoGreeting = "Zennet - Disconnected on connect to server.";

TEST_P(ServerStops, ThreeNewsgroupsCostAtMostTwoTimeOuts) {
  const StallCase& c = GetParam();
  World w;
  if (c.posting)
    w.put("ZNPosted", zn::fourCC("ZPst"), {std::string("Hi\0text\0test.a\0none\0", 21)});
  zn::systemNetStack().receiveTimeoutMs = 300;
  ScriptedNntpServer server;
  server.waitLimitMs = 1500;  // past the client's time-out
  c.first(server.nextConnection().send(kGreeting));
  c.second(server.nextConnection());
  // A third connection would be accepted and served in full: none must come.
  ServerScript& third = server.nextConnection().send(kGreeting);
  if (c.login) logIn(third);
  serveGroup(third, "test.b", 3);
  server.start();
  w.useServer(server);
  if (c.login) {
    w.ctx().config.authRequired = true;
    w.ctx().config.userName = "ann";
    w.ctx().config.password = "pw";
  }
  for (const char* g : {"test.a", "test.b", "test.c"}) w.addGroup(g, 10);

  EXPECT_EQ(zn::downloadNewsgroups(w.ctx()), 0);
  w.ctx().connection->close();
  const std::vector<std::string>& sent = server.finish();
  EXPECT_EQ(sent.size(), c.connections);
  if (!c.sent.empty()) {
    EXPECT_EQ(sent, c.sent);
  }
  EXPECT_EQ(w.log.texts(), c.log);
  EXPECT_EQ(w.ctx().cancelRequested.load(), c.cancelled);
  zn::systemNetStack().receiveTimeoutMs = 5000;
}

INSTANTIATE_TEST_SUITE_P(
    Download, ServerStops,
    ::testing::Values(
        // GROUP of the first newsgroup answered, then nothing: STAT times out, and the new
        // connection meets a silent greeting.
        StallCase{"silentAfterGroup", false, false,
                  [](ServerScript& s) { s.reply("211 3 1 3 test.a\r\n"); },
                  [](ServerScript&) {},
                  2,
                  {"GROUP test.a\r\nSTAT 3\r\n", ""},
                  {kNoGreeting, "Zennet - Could not open newsgroup test.a.", kUnreachable,
                   kUnreachable},
                  false},
        StallCase{"silentAtLast", false, false,
                  [](ServerScript& s) { serveGroup(s, "test.a", 1); },
                  [](ServerScript&) {},
                  2,
                  {groupCommands("test.a", 1), ""},
                  {kNoGreeting, kUnreachable, kUnreachable},
                  false},
        // The answer to an article never comes: posting ends, the first newsgroup's new
        // connection is silent.
        StallCase{"silentAfterAnArticle", false, true,
                  [](ServerScript& s) {
                    s.reply("340 send it\r\n");
                    for (int i = 0; i < 10; ++i) s.readLine();
                  },
                  [](ServerScript&) {},
                  2,
                  {},  // not compared: the article's Date and Message-ID vary
                  {kNoGreeting, kUnreachable, kUnreachable, kUnreachable},
                  false},
        // The new connection greets, but its login gets no answer.
        StallCase{"silentAtTheNewLogin", true, false,
                  [](ServerScript& s) {
                    logIn(s);
                    s.reply("211 3 1 3 test.a\r\n");
                  },
                  [](ServerScript& s) { s.send(kGreeting).readLine(); },
                  2,
                  {kLogin + "GROUP test.a\r\nSTAT 3\r\n", "AUTHINFO USER ann\r\n"},
                  {"Zennet - Could not open newsgroup test.a.", kUnreachable, kUnreachable},
                  false},
        // The new connection refuses the login: no time-out there, and no more attempts.
        StallCase{"newLoginRefused", true, false,
                  [](ServerScript& s) {
                    logIn(s);
                    serveGroup(s, "test.a", 1);
                  },
                  [](ServerScript& s) {
                    s.send(kGreeting).reply("381 Enter password\r\n").reply(
                        "481 Authentication failed\r\n");
                  },
                  2,
                  {kLogin + groupCommands("test.a", 1), kLogin},
                  {"Zennet - Couldn't login to server. Bad password?", kUnreachable, kUnreachable},
                  false},
        // HEAD gets no answer: the walk ends there without a BODY that would wait too, and
        // the lost connection ends the HotSync.
        StallCase{"silentAtHead", false, false,
                  [](ServerScript& s) {
                    s.reply("211 3 1 3 test.a\r\n").reply("223 3 <a3@x> status\r\n");
                  },
                  [](ServerScript&) {},
                  1,
                  {"GROUP test.a\r\nSTAT 3\r\nHEAD\r\n"},
                  {"Zennet - Connection lost during transfer."},
                  true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
