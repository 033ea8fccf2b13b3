// Connecting, greetings, login and the reply reader.
#include <gtest/gtest.h>

#include "tests/support/nntp/wire.h"
#include "tests/support/nntp/memory_net.h"
#include "text/header_fields.h"

using zn::NntpConnection;
using zn::NntpLogin;
using zntest::FakeClock;
using zntest::kGreeting;
using zntest::MemoryNet;
using zntest::RecordingEvents;
using zntest::Reported;
using zntest::Wire;
using Lines = std::vector<std::string>;
using Reports = std::vector<Reported>;
using Event = zn::NntpEvent;

namespace {

// One greeting and what must come of it. The reports carry the host name as it was passed to
// connect.
struct GreetingCase {
  const char* name;
  std::string greeting;  // bytes the server sends; empty: silence
  bool hangUp;
  bool connected;
  Reports events;
};

// 200 and 201 both connect. 502 has its own event, and another code or a line too short for one is
// GreetingRefused. A line that never reaches its LF is NoGreeting, even if it starts with 200.
TEST(NntpConnect, GreetingDecidesTheConnection) {
  const GreetingCase cases[] = {
      {"200", kGreeting, false, true, {}},
      {"201", "201 news.test ready (no posting)\r\n", false, true, {}},
      {"502", "502 You have no permission to talk.  Goodbye.\r\n", false, false,
       {{Event::NotAuthorized, "127.0.0.1"}}},
      {"400", "400 Service temporarily unavailable\r\n", false, false,
       {{Event::GreetingRefused, "127.0.0.1"}}},
      {"short line", "20\r\n", false, false, {{Event::GreetingRefused, "127.0.0.1"}}},
      {"closed mid-line", "200 news.te", true, false, {{Event::NoGreeting, "127.0.0.1"}}},
      {"closed at once", "", true, false, {{Event::NoGreeting, "127.0.0.1"}}},
  };
  for (const GreetingCase& c : cases) {
    SCOPED_TRACE(c.name);
    Wire w;
    auto& s = w.server.nextConnection();
    // Seven bytes a piece split the greetings over several sends, so the reader has to collect a
    // line before judging it.
    if (!c.greeting.empty()) s.sendPieces(c.greeting, 7, 5);
    if (c.hangUp) s.hangUp();
    w.server.start();
    EXPECT_EQ(w.conn.connect("127.0.0.1", w.server.port(), std::nullopt), c.connected);
    EXPECT_EQ(w.conn.connected(), c.connected);
    EXPECT_EQ(w.events.reports, c.events);
    // The wait of 250 takes place once per opened connection, whatever the greeting turns out to
    // be.
    EXPECT_EQ(w.clock.sleeps, std::vector<int>{250});
    // One connection on which the client sent nothing: a refused greeting is not answered, not
    // even with a QUIT.
    EXPECT_EQ(w.sent(), Lines{""});
  }
}

TEST(NntpConnect, SilentServerTimesOutAsLostConnection) {
  Wire w;
  // Must be set before open, since the socket takes its timeout when it is made. The test lasts
  // about this long.
  zn::systemNetStack().receiveTimeoutMs = 300;
  w.server.nextConnection();  // accepts and says nothing
  w.open();
  EXPECT_FALSE(w.conn.connected());
  EXPECT_EQ(w.events.reports, (Reports{{Event::NoGreeting, "127.0.0.1"}}));
  EXPECT_EQ(w.sent(), Lines{""});
}

// The timeout has to be long enough for the greeting to arrive, yet it also sets how long the test
// waits for the missing GROUP reply.
TEST(NntpConnect, SilenceAfterACommandGivesNoReply) {
  Wire w;
  zn::systemNetStack().receiveTimeoutMs = 1000;  // taken when the socket is made
  w.server.nextConnection().send(kGreeting).readLine();  // then silent
  w.open();
  ASSERT_TRUE(w.conn.connected());
  EXPECT_EQ(w.conn.selectGroup("comp.test", std::nullopt).result, 0);
  EXPECT_EQ(w.sent(), Lines{"GROUP comp.test\r\n"});
}

TEST(NntpConnect, RefusedConnectionIsLogged) {
  // A port nobody listens on: take one from a server that is gone.
  int port;
  {
    // The block ends this server's life before the client connects. The port number outlives it,
    // and by then nothing listens there.
    zntest::ScriptedNntpServer gone;
    port = gone.port();
  }
  RecordingEvents events;
  FakeClock clock;
  NntpConnection conn(zn::systemNetStack(), events, clock);
  conn.useServer("127.0.0.1", port, std::nullopt);
  EXPECT_FALSE(conn.connected());
  EXPECT_EQ(events.reports, (Reports{{Event::Connect, "127.0.0.1"}}));
  // The wait belongs to an established connection, so a refused one does not cost it.
  EXPECT_TRUE(clock.sleeps.empty());
}

// Each case stops at a different step: the host name check, starting the socket library,
// resolving, creating the socket. Exactly one event is reported, and the host is remembered as
// current although no connection came about.
TEST(NntpConnect, FailuresBeforeConnecting) {
  struct Case {
    const char* name;
    std::string host;
    int startup;
    bool resolveFails, createFails;
    Event event;
  } cases[] = {
      {"no server", "", 0, false, false, Event::NoServer},
      {"winsock", "news.test", 10092, false, false, Event::SocketLibrary},
      {"resolve", "nosuch.test", 0, true, false, Event::Resolve},
      {"socket", "news.test", 0, false, true, Event::Socket},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryNet net;
    net.startupResult = c.startup;
    net.resolveFails = c.resolveFails;
    net.createFails = c.createFails;
    RecordingEvents events;
    FakeClock clock;
    NntpConnection conn(net, events, clock);
    conn.useServer(c.host, 119, std::nullopt);
    EXPECT_FALSE(conn.connected());
    EXPECT_EQ(events.reports, (Reports{{c.event, c.host}}));
    EXPECT_EQ(conn.currentServer(), std::optional<std::string>(c.host));
    // A failed start must not count as started. The condition can be true only in the case with a
    // nonzero startup result.
    EXPECT_FALSE(net.libraryStarted && c.startup != 0);
    if (c.host.empty()) {
      EXPECT_TRUE(net.resolvedHosts.empty());
    }
  }
}

// The library start is kept for the life of the stack's use, but addresses are not: going back to
// a.test resolves it again. Changing servers closes the connection before, so one is open at a
// time. The scripts are used up in the order they were added.
TEST(NntpConnect, LibraryStartsOnceAndEveryConnectResolvesItsHost) {
  MemoryNet net;
  net.add({"200 a\r\n"});
  net.add({"200 b\r\n"});
  net.add({"200 a\r\n"});
  RecordingEvents events;
  FakeClock clock;
  NntpConnection conn(net, events, clock);
  conn.useServer("a.test", 119, std::nullopt);
  conn.useServer("b.test", 119, std::nullopt);
  conn.useServer("a.test", 119, std::nullopt);
  EXPECT_TRUE(conn.connected());
  EXPECT_EQ(net.startups, 1);
  EXPECT_EQ(net.resolvedHosts, (Lines{"a.test", "b.test", "a.test"}));
  EXPECT_TRUE(net.connections[0].closed);
  EXPECT_TRUE(net.connections[1].closed);
  EXPECT_TRUE(events.reports.empty());
}

// useServer compares the name alone and returns early if it is already current, so the new port
// and the missing login of the second call are ignored: port 119 and user "u" stay.
TEST(NntpConnect, SameServerNameKeepsTheConnectionWhateverThePort) {
  MemoryNet net;
  net.add({"200 a\r\n"});
  RecordingEvents events;
  FakeClock clock;
  NntpConnection conn(net, events, clock);
  conn.useServer("news.test", 119, NntpLogin{"u", "p"});
  conn.useServer("news.test", 8119, std::nullopt);
  EXPECT_EQ(net.resolvedHosts.size(), 1u);
  EXPECT_EQ(conn.currentPort(), 119);
  EXPECT_EQ(conn.currentLogin()->userName, "u");
  // Names compare exactly: another spelling is another server.
  net.add({"200 b\r\n"});
  conn.useServer("NEWS.test", 119, std::nullopt);
  EXPECT_EQ(net.resolvedHosts.size(), 2u);
}

// The name becomes current even when connecting fails, so the second call sees no change and
// returns without a new attempt. A caller who wants a retry cannot get it by repeating useServer
// with the same name.
TEST(NntpConnect, FailedServerIsNotTriedAgainUnderTheSameName) {
  MemoryNet net;
  net.resolveFails = true;
  RecordingEvents events;
  FakeClock clock;
  NntpConnection conn(net, events, clock);
  conn.useServer("down.test", 119, std::nullopt);
  conn.useServer("down.test", 119, std::nullopt);
  EXPECT_FALSE(conn.connected());
  EXPECT_EQ(net.resolvedHosts.size(), 1u);
  EXPECT_EQ(conn.currentServer(), std::optional<std::string>("down.test"));
}

// One AUTHINFO exchange. events stays empty when the server hangs up, because a lost reply is not
// reported as a refused login.
struct LoginCase {
  const char* name;
  std::string userReply;  // empty: hang up after AUTHINFO USER
  std::string passReply;  // empty: no PASS expected (or hang up)
  bool ok;
  std::string sent;
  Reports events;
};

// A 381 to USER is the one reply that leads on to PASS. Anything else there, even 281, gives
// LoginRefused and the password is not sent.
TEST(NntpLogin, RepliesToAuthinfo) {
  const Reports bad = {{Event::LoginRefused, "127.0.0.1"}};
  const LoginCase cases[] = {
      {"381 then 281", "381 Enter password\r\n", "281 Authentication succeeded\r\n", true,
       "AUTHINFO USER alice\r\nAUTHINFO PASS secret\r\n", {}},
      {"381 then 481", "381 Enter password\r\n", "481 Authentication failed\r\n", false,
       "AUTHINFO USER alice\r\nAUTHINFO PASS secret\r\n", {bad}},
      {"281 to USER", "281 Authentication succeeded\r\n", "", false, "AUTHINFO USER alice\r\n",
       {bad}},
      {"483 to USER", "483 Encryption required\r\n", "", false, "AUTHINFO USER alice\r\n", {bad}},
      {"no reply to USER", "", "", false, "AUTHINFO USER alice\r\n", {}},
      {"no reply to PASS", "381 Enter password\r\n", "", false,
       "AUTHINFO USER alice\r\nAUTHINFO PASS secret\r\n", {}},
  };
  for (const LoginCase& c : cases) {
    SCOPED_TRACE(c.name);
    Wire w;
    auto& s = w.server.nextConnection().send(kGreeting);
    if (c.userReply.empty()) {
      s.readLine().hangUp();
    } else {
      s.reply(c.userReply);
      // The server may wait for a PASS line only after a 381, because in the other cases the
      // client sends nothing more.
      if (c.userReply.compare(0, 3, "381") == 0) {
        if (c.passReply.empty())
          s.readLine().hangUp();
        else
          s.reply(c.passReply);
      }
    }
    w.server.start();
    // connect tells whether the login succeeded too; its outcome never changes the
    // connection.
    EXPECT_EQ(w.conn.connect("127.0.0.1", w.server.port(), NntpLogin{"alice", "secret"}), c.ok);
    EXPECT_TRUE(w.conn.connected());
    EXPECT_EQ(w.events.reports, c.events);
    EXPECT_EQ(w.sent(), Lines{c.sent});
  }
}

// open without credentials sends no AUTHINFO, so the one pair on the wire comes from the explicit
// login call.
TEST(NntpLogin, LoginResultAndNoLoginWithoutCredentials) {
  Wire w;
  w.server.nextConnection().send(kGreeting).reply("381 more\r\n").reply("281 ok\r\n");
  w.open();
  EXPECT_TRUE(w.conn.login("bob", "pw"));
  EXPECT_EQ(w.sent(), Lines{"AUTHINFO USER bob\r\nAUTHINFO PASS pw\r\n"});
}

TEST(NntpLogin, LongNamesAndPasswordsAreSentWhole) {
  const std::string user(200, 'u');
  // 387 bytes in three distinct runs, so a shortened password would show in the comparison where
  // it was cut.
  const std::string pass = std::string(83, 'p') + "tail" + std::string(300, 'q');
  Wire w;
  w.server.nextConnection().send(kGreeting).reply("381 more\r\n").reply("281 ok\r\n");
  w.open(NntpLogin{user, pass});
  EXPECT_TRUE(w.events.reports.empty());
  EXPECT_EQ(w.sent(), Lines{"AUTHINFO USER " + user + "\r\nAUTHINFO PASS " + pass + "\r\n"});
}

// Covers three ways a line can meet the receives: two lines in one, one line over many, and a line
// that never ends. The reader must stop at the LF and keep what follows for the next call.
TEST(NntpReply, LinesInPiecesAndNothingPastTheLineFeed) {
  Wire w;
  // The greeting and the next reply arrive together; a reply comes in tiny pieces.
  w.server.nextConnection()
      .send(std::string(kGreeting) + "211 3 1 3 comp.test\r\n")
      .readLine()
      .sendPieces("223 2 <b@test> retrieved\r\n", 1, 2)
      .readLine()
      .send("222 2 <b@test> bo")
      .hangUp();
  w.open();
  // No command is sent for this line. It came in behind the greeting and must have been kept while
  // connect read only its own line.
  EXPECT_EQ(w.conn.readReplyLine(), std::optional<std::string>("211 3 1 3 comp.test\r\n"));
  EXPECT_EQ(w.conn.command("LAST"), std::optional<std::string>("223 2 <b@test> retrieved\r\n"));
  EXPECT_EQ(w.conn.lastError(), zn::CommandError::None);
  // "222 2 <b@test> bo" already shows a good code, but without the LF it is not a reply.
  EXPECT_EQ(w.conn.command("BODY"), std::nullopt);  // closed in the middle of the line
  EXPECT_EQ(w.conn.lastError(), zn::CommandError::NoReply);
  EXPECT_EQ(w.sent(), Lines{"LAST\r\nBODY\r\n"});
}

// One inbox per connection, shared by every reader: whatever a receive brought in behind
// the part that was asked for is where the next reader starts.
struct InboxCase {
  const char* name;
  std::vector<std::string> pieces;  // after the greeting
  // Each limit is above the size of its body, so nothing is cut and the second connection of a
  // resynchronisation is not needed.
  int32_t bodyLimit;
  // Each call: 'G' GROUP, 'S' STAT 3, 'H' HEAD, 'B' BODY, 'L' LAST; what it gave.
  std::vector<std::pair<char, std::optional<std::string>>> calls;
};

// The block readers differ in what they return: fetchHeaders keeps the closing dot line, so an
// empty block gives ". \n", while fetchBody drops it along with the line end in front. Both must
// stop right behind the terminator, or the LAST that follows would get the wrong bytes.
TEST(NntpReply, EveryReaderTakesFromTheSameInbox) {
  const std::string g = "211 3 1 3 comp.test\r\n", s3 = "223 3 <c@test>\r\n";
  const std::string l2 = "223 2 <b@test>\r\n";
  const InboxCase cases[] = {
      {"a reply's end and the next one's start in one receive",
       {g + "223 3 <c", "@test>\r\n"}, 5000,
       {{'G', g}, {'S', s3}}},
      {"a reply line, its block and the next reply in one receive",
       {"221 3 <c@test> head\r\nSubject: hi\r\n.\r\n" + l2}, 5000,
       {{'H', std::string("Subject: hi \n. \n")}, {'L', l2}}},
      {"an empty block and the next reply",
       {"221 3 <c@test> head\r\n.\r\n" + l2}, 5000,
       {{'H', std::string(". \n")}, {'L', l2}}},
      {"a body, its end split, then the next reply",
       {"222 3 <c@test> body\r\nline\r", "\n.\r\n2", "23 2 <b@test>\r\n"}, 5000,
       {{'B', std::string("line")}, {'L', l2}}},
      {"an empty body and the next reply in one receive",
       {"222 3 <c@test> body\r\n.\r\n" + l2}, 5000,
       {{'B', std::string("")}, {'L', l2}}},
      {"a body longer than the receive asks for",
       {"222 3 <c@test> body\r\n" + std::string(40000, 'x') + "\r\n.\r\n" + l2}, 100000,
       {{'B', std::string(40000, 'x')}, {'L', l2}}},
  };
  for (const InboxCase& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryNet net;
    std::vector<std::string> pieces = {"200 hi\r\n"};
    pieces.insert(pieces.end(), c.pieces.begin(), c.pieces.end());
    net.add(pieces);
    RecordingEvents events;
    FakeClock clock;
    NntpConnection conn(net, events, clock);
    conn.useServer("news.test", 119, std::nullopt);
    conn.setBodyLimit(c.bodyLimit);
    // The calls run in order on one connection, each starting from what the one before left in the
    // inbox.
    for (const auto& [call, expected] : c.calls) {
      std::string number = "3";
      std::optional<std::string> got;
      switch (call) {
        case 'G': got = conn.command("GROUP comp.test"); break;
        case 'S': got = conn.command("STAT 3"); break;
        case 'H': got = conn.fetchHeaders(); break;
        case 'B': got = conn.fetchBody("3", "comp.test"); break;
        case 'L': got = conn.command("LAST"); break;
      }
      EXPECT_EQ(got, expected) << call;
    }
    EXPECT_FALSE(conn.receiveFailed());
    EXPECT_EQ(net.connections.size(), 1u);  // no body was cut off
    // Reply lines are read a chunk at a time, never a byte at a time.
    const std::vector<size_t>& sizes = net.connections[0].receiveSizes;
    EXPECT_EQ(sizes.front(), NntpConnection::kReceiveChunk);
    // One receive per piece, with one to spare for a piece larger than a single receive, as in the
    // 40000-byte case.
    EXPECT_LE(sizes.size(), pieces.size() + 1);
  }
}

// The leftover "223 2 <old@test>" would be a valid answer to LAST, so a stale inbox would not show
// as an error. The different message ID is what tells the two connections apart.
TEST(NntpReply, CutOffBodysRestInTheInboxIsDroppedWithTheConnection) {
  MemoryNet net;
  // The reply, the whole body and more arrive at once: the cut-off leaves most of it
  // unread in the inbox.
  net.add({"200 hi\r\n", "222 3 <c@test> body\r\n" + std::string(3000, 'x') +
                              "\r\n.\r\n223 2 <old@test>\r\n"});
  net.add({"200 again\r\n", "211 3 1 3 comp.test\r\n", "223 3 <c@test>\r\n",
           "223 3 <c@test>\r\n", "223 2 <b@test>\r\n"});
  RecordingEvents events;
  FakeClock clock;
  NntpConnection conn(net, events, clock);
  conn.useServer("news.test", 119, std::nullopt);
  conn.setBodyLimit(100);
  std::optional<std::string> body = conn.fetchBody("3", "comp.test");
  ASSERT_TRUE(body);
  EXPECT_EQ(*body, std::string(100, 'x'));
  EXPECT_TRUE(net.connections[0].closed);
  // GROUP, then a STAT of the group's last article, then one of the article being read. Both are
  // sent even when they name the same number, as 3 does here, so the script needs two 223 replies
  // before the one for LAST.
  EXPECT_EQ(net.connections[1].sent, "GROUP comp.test\r\nSTAT 3\r\nSTAT 3\r\n");
  // The next reply is the new connection's, not the old one's leftovers.
  EXPECT_EQ(conn.command("LAST"), std::optional<std::string>("223 2 <b@test>\r\n"));
}

// The limit counts the code and the line end. The first reply is 4 + limit - 2, two bytes over
// before its CR LF arrives, and is refused. The second drops four of the x's: 4 + limit - 6 + 2 is
// exactly the limit and passes.
TEST(NntpReply, OverlongLineIsRefusedAtTheLimit) {
  MemoryNet net;
  std::string line(NntpConnection::kMaxReplyLine - 2, 'x');
  net.add({"200 hi\r\n", "211 " + line, "\r\n"});
  net.add({"200 hi\r\n", "211 " + line.substr(4) + "\r\n"});  // exactly the limit
  RecordingEvents events;
  FakeClock clock;
  NntpConnection conn(net, events, clock);
  conn.connect("news.test", 119, std::nullopt);
  EXPECT_EQ(conn.command("GROUP comp.test"), std::nullopt);
  EXPECT_EQ(conn.lastError(), zn::CommandError::NoReply);
  // Unlike useServer, connect opens a new connection even for the same name, which is how the
  // second script comes into use.
  conn.connect("news.test", 119, std::nullopt);
  std::optional<std::string> fits = conn.command("GROUP comp.test");
  ASSERT_TRUE(fits);
  EXPECT_EQ(fits->size(), NntpConnection::kMaxReplyLine);
}

// Without a connection each call returns its own failure value and none opens one by itself. close
// is harmless here, so it may be called at any time before connecting.
TEST(NntpConnect, CloseAndCommandsWhenNotConnected) {
  MemoryNet net;
  RecordingEvents events;
  FakeClock clock;
  NntpConnection conn(net, events, clock);
  conn.close();  // nothing to do
  EXPECT_EQ(conn.command("POST"), std::nullopt);
  EXPECT_EQ(conn.lastError(), zn::CommandError::NotConnected);
  EXPECT_EQ(conn.readReplyLine(), std::nullopt);
  // post has no result of its own for this state and gives NoReply.
  EXPECT_EQ(conn.post("x\r\n.\r\n"), zn::PostResult::NoReply);
  std::string number = "5";
  EXPECT_EQ(conn.selectGroup("g", std::nullopt).result, 0);
  EXPECT_FALSE(conn.statArticle("5"));
  EXPECT_FALSE(conn.previousArticle(number));
  EXPECT_EQ(conn.fetchHeaders(), std::nullopt);
  EXPECT_EQ(conn.fetchBody("5", "g"), std::nullopt);
  EXPECT_TRUE(net.connections.empty());
  // A failed previousArticle leaves the caller's number as it was.
  EXPECT_EQ(number, "5");
}

}  // namespace

namespace {

// Runs one full dialogue, from login to HEAD, with the option on and off, and expects the same
// bytes sent and the same results each time.
TEST(NntpConnect, ImmediateAcksChangeNoByteOfTheDialogue) {
  // On by default; the dialogue is the same either way.
  EXPECT_TRUE(zn::systemNetStack().ackEverySegment);
  for (bool ack : {true, false}) {
    SCOPED_TRACE(ack);
    Wire w;
    zn::systemNetStack().ackEverySegment = ack;
    w.server.nextConnection()
        .send(kGreeting)
        .reply("381 Enter password\r\n")
        .reply("281 Authentication succeeded\r\n")
        .reply("211 3 1 3 comp.test\r\n")
        .reply("223 3 <c@test> status\r\n")
        .readLine()
        .send("221 3 <c@test> head\r\n")
        .sendPieces("From: a@test\r\nMessage-ID: <c@test>\r\n.\r\n", 5, 2);
    w.open(NntpLogin{"alice", "secret"});
    // The stack is shared by the tests of this process, so the default is put back. It happens
    // before the first ASSERT, which could otherwise leave the function with the option still off.
    zn::systemNetStack().ackEverySegment = true;
    ASSERT_TRUE(w.conn.connected());
    // selectGroup sends a second command of its own: after "211 3 1 3" it asks for STAT 3, the
    // group's last article. That makes 3 the current article, the one HEAD then reads.
    EXPECT_EQ(w.conn.selectGroup("comp.test", std::nullopt).result, 1);
    std::optional<std::string> block = w.conn.fetchHeaders();
    ASSERT_TRUE(block);
    EXPECT_EQ(zn::headerMessageId(*block), std::optional<std::string>("<c@test>"));
    EXPECT_TRUE(w.events.reports.empty());
    EXPECT_EQ(w.sent(), Lines{"AUTHINFO USER alice\r\nAUTHINFO PASS secret\r\nGROUP comp.test\r\n"
                              "STAT 3\r\nHEAD\r\n"});
  }
}

}  // namespace
