// The client against a real INN (started by inn_test.sh): connect, login, GROUP, HEAD,
// BODY and LAST, with and without AUTHINFO.
// Environment: ZN_INN_PORT (open server), ZN_INN_AUTH_PORT (AUTHINFO alice/secret),
// ZN_INN_DATA (folder written by post-fixtures.py --export).
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>

#include "net/socket.h"
#include "nntp/connection.h"
#include "tests/support/fake_clock.h"
#include "tests/support/nntp/recording_events.h"
#include "tests/support/recording_log.h"
#include "tests/support/temp_dir.h"
#include "text/header_fields.h"

using zn::GroupSelection;
using zn::NntpConnection;
using zn::NntpLogin;
using zntest::FakeClock;
using zntest::RecordingEvents;

namespace {

const char kGroup[] = "test.fixtures";

// An unset variable reads as an empty string, because building a std::string from the null that
// getenv returns would be undefined.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// Unset or non-numeric text gives 0 from atoi, and SetUp takes 0 to mean that there is no server
// to test against.
int port(const char* name) { return std::atoi(env(name).c_str()); }

std::string dataFile(const std::string& name) {
  std::string dir = env("ZN_INN_DATA");
  // The separator follows the style of the folder itself: with "C:\data" the name is joined by a
  // backslash, with "/tmp/data" by a slash.
  char sep = dir.find('\\') != std::string::npos ? '\\' : '/';
  return dir + sep + name;
}

// The body as the client must give it: lines dot-stuffed as on the wire, CR LF with
// the CR as a blank, without the last line end.
std::string expectedBody(const std::string& name) {
  std::string raw = zntest::readFileBytes(dataFile(name + ".body"));
  std::string out;
  std::istringstream in(raw);
  std::string line;
  // getline takes the "\n" off, so each line gets its blank and line end back below. A file
  // holding "a\n.b\n" becomes "a \n..b".
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '.') out += '.';
    out += line + " \n";
  }
  // Drops the blank and the "\n" that the loop put after the last line, since the client gives the
  // body without them.
  out.resize(out.size() - 2);
  return out;
}

// Message-ID -> article number in the group.
std::map<std::string, std::string> numbers() {
  // The file holds pairs of number and Message-ID split by white space. The map is keyed by the
  // ID, so a test can ask for the number INN gave to a fixture it knows by name.
  std::map<std::string, std::string> m;
  std::istringstream in(zntest::readFileBytes(dataFile(std::string(kGroup) + ".numbers")));
  std::string n, id;
  while (in >> n >> id) m[id] = n;
  return m;
}

// Exactly one report is expected for a refused login, and it carries the server's address.
const std::vector<zntest::Reported> kLoginRefused = {{zn::NntpEvent::LoginRefused, "127.0.0.1"}};

// Gives each test a connection of its own to the real network, with recorded events and a fake
// clock. The connection is built from events and clock, so they must stay declared before it. It
// opens nothing until a test calls useServer, which is why SetUp can still set the timeout.
class Inn : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so the tests need no check of their own
    // for the open server's port.
    if (port("ZN_INN_PORT") == 0) GTEST_SKIP() << "no INN (run through inn_test.sh)";
    zn::systemNetStack().receiveTimeoutMs = 20000;
  }
  RecordingEvents events;
  FakeClock clock;
  NntpConnection conn{zn::systemNetStack(), events, clock};
};

// Walks from the newest article to the oldest and compares every header block and body with the
// exported files, so a lost, repeated or misread article shows up.
TEST_F(Inn, WalkTheFixturesBackwardsWithHeadAndBody) {
  conn.useServer("127.0.0.1", port("ZN_INN_PORT"), std::nullopt);
  ASSERT_TRUE(conn.connected());
  GroupSelection sel = conn.selectGroup(kGroup, std::nullopt);
  // The results these tests meet are 1 for a selected group, -1 when the number handed in is
  // already the newest, 0 for an unknown group and -2 when the server wants a login.
  ASSERT_EQ(sel.result, 1);
  const auto byId = numbers();
  EXPECT_EQ(sel.lastNumber, byId.at("<plain-last@fixtures.invalid>"));
  EXPECT_EQ(sel.startNumber, sel.lastNumber);
  EXPECT_EQ(conn.selectGroup(kGroup, sel.lastNumber).result, -1);
  // Selecting again with an older number gives 1, because there are newer articles than that one.
  // The walk below needs this successful selection.
  ASSERT_EQ(conn.selectGroup(kGroup, std::string("1")).result, 1);

  // Large enough for every fixture, as each body is compared in full below.
  conn.setBodyLimit(300000);
  // With this set, the first previousArticle has to hand back the newest article itself. Otherwise
  // the walk would begin one article earlier and seen would end up one short of byId.
  conn.setFirstCallPending(true);
  std::string current = sel.lastNumber;
  std::vector<std::string> seen;
  // previousArticle writes the new number into current, and fetchHeaders takes no number, so it
  // reads whichever article this call made current.
  while (conn.previousArticle(current)) {
    std::optional<std::string> block = conn.fetchHeaders();
    ASSERT_TRUE(block) << current;
    std::optional<std::string> id = zn::headerMessageId(*block);
    ASSERT_TRUE(id);
    EXPECT_EQ(byId.at(*id), current);
    EXPECT_EQ(zn::headerFrom(*block), "Fixture Poster <poster@fixtures.invalid> ");
    std::string name = id->substr(1, id->find('@') - 1);
    std::optional<std::string> body = conn.fetchBody(current, kGroup);
    ASSERT_TRUE(body) << name;
    EXPECT_EQ(*body, expectedBody(name)) << name;
    if (name == "thread-reply-1-1") {
      EXPECT_EQ(zn::headerSubject(*block), std::optional<std::string>("Re: Thread root"));
      EXPECT_EQ(zn::headerReferences(*block),
                std::optional<std::string>("<thread-root@fixtures.invalid> "
                                           "<thread-reply-1@fixtures.invalid> "));
      EXPECT_EQ(zn::headerDate(*block), "Mon, 01 Jan 2001 00:04:00");
    }
    seen.push_back(name);
  }
  // LAST at the first article is 422: the walk ends there.
  EXPECT_EQ(seen.size(), byId.size());
  // The oldest article comes last in a backwards walk.
  EXPECT_EQ(seen.back(), "thread-root");
  // Reaching the first article is a normal end: the connection stays up and nothing is reported.
  EXPECT_TRUE(conn.connected());
  EXPECT_TRUE(events.reports.empty());
}

// Cutting a body short costs the connection its place in the server's answer, so the client must
// reconnect and find the same article again before LAST can work.
TEST_F(Inn, BodyOverTheLimitIsCutAndTheWalkGoesOnAfterTheResync) {
  conn.useServer("127.0.0.1", port("ZN_INN_PORT"), std::nullopt);
  ASSERT_TRUE(conn.connected());
  const auto byId = numbers();
  const std::string big = byId.at("<big-body@fixtures.invalid>");
  ASSERT_EQ(conn.selectGroup(kGroup, std::nullopt).result, 1);
  // Makes the big article the current one, without which LAST would later count from the newest.
  ASSERT_TRUE(conn.statArticle(big));
  conn.setBodyLimit(5000);
  std::optional<std::string> body = conn.fetchBody(big, kGroup);
  ASSERT_TRUE(body);
  // The exact place of the cut is left open. What did arrive must be an unchanged beginning of the
  // full body.
  EXPECT_LE(body->size(), 5000u);
  EXPECT_EQ(*body, expectedBody("big-body").substr(0, body->size()));
  // Reconnected on the same article: LAST gives the one before it.
  ASSERT_TRUE(conn.connected());
  std::string current = big;
  ASSERT_TRUE(conn.previousArticle(current));
  EXPECT_EQ(current, byId.at("<pgp-signed@fixtures.invalid>"));
  std::optional<std::string> block = conn.fetchHeaders();
  ASSERT_TRUE(block);
  EXPECT_EQ(zn::headerMessageId(*block), std::optional<std::string>("<pgp-signed@fixtures.invalid>"));
  // The fake clock notes the waits asked for, so a change in the number of pauses around the
  // resync fails here.
  EXPECT_EQ(clock.sleeps.size(), 2u);
}

// Each block has its own connection, but all share events. The first two must leave a single
// report between them, and it is cleared so that the last check sees only what the good login
// caused.
TEST_F(Inn, AuthinfoServer) {
  const int authPort = port("ZN_INN_AUTH_PORT");
  {
    SCOPED_TRACE("no login");
    NntpConnection c(zn::systemNetStack(), events, clock);
    c.useServer("127.0.0.1", authPort, std::nullopt);
    ASSERT_TRUE(c.connected());
    EXPECT_EQ(c.selectGroup(kGroup, std::nullopt).result, -2);
  }
  {
    SCOPED_TRACE("wrong password");
    NntpConnection c(zn::systemNetStack(), events, clock);
    c.useServer("127.0.0.1", authPort, NntpLogin{"alice", "wrong"});
    EXPECT_TRUE(c.connected());
    // A refused login leaves the connection open, and the refusal then shows as -2 at the group,
    // just as with no login at all.
    EXPECT_EQ(c.selectGroup(kGroup, std::nullopt).result, -2);
  }
  EXPECT_EQ(events.reports, kLoginRefused);
  events.reports.clear();
  {
    SCOPED_TRACE("login");
    NntpConnection c(zn::systemNetStack(), events, clock);
    c.useServer("127.0.0.1", authPort, NntpLogin{"alice", "secret"});
    ASSERT_TRUE(c.connected());
    GroupSelection sel = c.selectGroup(kGroup, std::nullopt);
    ASSERT_EQ(sel.result, 1);
    std::optional<std::string> block = c.fetchHeaders();
    ASSERT_TRUE(block);
    EXPECT_EQ(zn::headerMessageId(*block), std::optional<std::string>("<plain-last@fixtures.invalid>"));
    EXPECT_EQ(c.fetchBody(sel.lastNumber, kGroup), std::optional<std::string>("The newest fixture."));
    std::string current = sel.lastNumber;
    EXPECT_TRUE(c.previousArticle(current));
  }
  EXPECT_TRUE(events.reports.empty());
}

TEST_F(Inn, LoginToAServerWithoutAuthinfo) {
  // INN without readers' passwords answers AUTHINFO USER with 483.
  conn.useServer("127.0.0.1", port("ZN_INN_PORT"), NntpLogin{"alice", "secret"});
  // The refusal is reported but does no harm here: this server lets anyone read, so the group can
  // still be selected.
  EXPECT_TRUE(conn.connected());
  EXPECT_EQ(events.reports, kLoginRefused);
  EXPECT_EQ(conn.selectGroup(kGroup, std::nullopt).result, 1);
}

TEST_F(Inn, UnknownGroup) {
  conn.useServer("127.0.0.1", port("ZN_INN_PORT"), std::nullopt);
  ASSERT_TRUE(conn.connected());
  EXPECT_EQ(conn.selectGroup("no.such.group", std::nullopt).result, 0);
  // An unknown group is an ordinary answer and must not drop the connection.
  EXPECT_TRUE(conn.connected());
}

}  // namespace
