// The news client's failures as the conduit's log lines, and the subject bullet the
// conduit puts in front of every subject taken from a header.
#include <gtest/gtest.h>

#include "conduit/context/news_events.h"
#include "conduit/download/download.h"
#include "nntp/connection.h"
#include "tests/support/conduit/download_world.h"

namespace {

using dltest::Entry;
using dltest::World;
using Event = zn::NntpEvent;
using zntest::ScriptedNntpServer;

// Each case reports one event to a fresh log and compares everything that was logged. The server
// name is passed with every event, but only the lines that contain news.test are expected as
// formatted; the fixed sentences are expected through the plain call.
TEST(NewsEventLog, EachEventGivesItsLogLines) {
  const std::string e = "Zennet - ";
  const struct Case {
    Event event;
    std::vector<Entry> lines;  // formatted: through the log's formatted call
  } cases[] = {
      {Event::NoServer, {{e + "No server entered.", 22, 1, false}}},
      {Event::SocketLibrary, {{e + "Incompatible winsock version.", 22, 1, false}}},
      {Event::Resolve, {{e + "Can't resolve newsserver news.test.", 22, 1, true}}},
      {Event::Socket, {{e + "Cannot create Socket.", 22, 1, false}}},
      {Event::Connect, {{e + "Could not connect to server news.test.", 22, 1, true}}},
      {Event::NoGreeting, {{e + "Disconnected on connect to server.", 22, 1, false}}},
      {Event::GreetingRefused, {{e + "Server did not accept request to talk.", 22, 1, false}}},
      {Event::NotAuthorized,
       {{e + "Server did not accept request to talk.", 22, 1, false},
        {e + "Not authorized to connect to server.", 22, 1, false}}},
      {Event::LoginRefused, {{e + "Couldn't login to server. Bad password?", 22, 1, false}}},
  };
  // The secure events share this sentence and differ only in the reason after the colon, so their
  // table holds just the reasons. Every line contains the server name and is therefore expected as
  // formatted.
  const std::string secure = e + "Secure connection to server news.test failed: ";
  const struct SecureCase {
    Event event;
    const char* reason;
  } secureCases[] = {
      {Event::SecureUntrusted, "the certificate is not trusted."},
      {Event::SecureWrongName, "the certificate is issued for another name."},
      {Event::SecureExpired, "the certificate is expired or not yet valid."},
      {Event::SecureNoProtocol, "no common protocol."},
      {Event::SecureClosed, "the server closed the connection."},
      {Event::SecureNoAnswer, "the server did not answer."},
      {Event::SecureNotTls, "the server does not speak TLS on this port."},
      {Event::SecureHandshake, "the handshake failed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(zn::nntpEventName(c.event));
    dltest::Log log;
    zn::NewsEventLog events(log);
    events.report(c.event, "news.test");
    // A wrong number of lines ends the test here, so the loop below cannot index past the end of
    // log.lines. The formatted flag is compared separately, with the index of the line that
    // differs.
    ASSERT_EQ(log.lines, c.lines);
    for (size_t i = 0; i < c.lines.size(); ++i)
      EXPECT_EQ(log.lines[i].formatted, c.lines[i].formatted) << i;
  }  for (const SecureCase& c : secureCases) {
    SCOPED_TRACE(zn::nntpEventName(c.event));
    dltest::Log log;
    zn::NewsEventLog events(log);
    events.report(c.event, "news.test");
    ASSERT_EQ(log.lines, (std::vector<Entry>{{secure + c.reason, 22, 1, true}}));
    EXPECT_TRUE(log.lines[0].formatted);
  }
}

// The connection a synchronization makes reports to its log: a 502 greeting and a refused
// login during a download.
TEST(NewsEventLog, ConnectionFailuresOfADownloadReachTheLog) {
  {
    SCOPED_TRACE("502 greeting");
    World w;
    ScriptedNntpServer server;
    // The greeting goes out unprompted, before any command. Code 502 must give both lines of
    // NotAuthorized; GreetingRefused in the table above gives only the first of them.
    server.nextConnection().send("502 You have no permission to talk.  Goodbye.\r\n");
    server.start();
    w.useServer(server);
    w.addGroup("test.a", 10);
    EXPECT_EQ(zn::downloadNewsgroups(w.ctx()), 0);
    server.finish();
    // The first two lines come from the connection's event; the third is added by the download,
    // which could not work on the group.
    const std::vector<std::string> expected = {
        "Zennet - Server did not accept request to talk.",
        "Zennet - Not authorized to connect to server.",
        "Zennet - Failed to form connection to server 127.0.0.1."};
    EXPECT_EQ(w.log.texts(), expected);
  }
  {
    SCOPED_TRACE("refused login");
    World w;
    ScriptedNntpServer server;
    // After the greeting each reply answers one command: 381 the user name, 481 the password, 411
    // the GROUP.
    server.nextConnection()
        .send("200 news.test ready\r\n")
        .reply("381 Enter password\r\n")
        .reply("481 Authentication failed\r\n")
        .reply("411 No such group test.a\r\n");
    server.start();
    w.useServer(server);
    w.ctx().config.authRequired = true;
    w.ctx().config.userName = "alice";
    w.ctx().config.password = "wrong";
    w.addGroup("test.a", 10);
    EXPECT_EQ(zn::downloadNewsgroups(w.ctx()), 0);
    // The context still holds the connection after the download returns, so it is closed before
    // the server's record of commands is read.
    w.ctx().connection->close();
    // GROUP follows the refused password: a failed login is logged but does not end the session,
    // and the group then fails with a line of its own.
    EXPECT_EQ(server.finish()[0], "AUTHINFO USER alice\r\nAUTHINFO PASS wrong\r\nGROUP test.a\r\n");
    const std::vector<std::string> expected = {
        "Zennet - Couldn't login to server. Bad password?",
        "Zennet - Could not open newsgroup test.a."};
    EXPECT_EQ(w.log.texts(), expected);
  }
}

TEST(HandheldSubject, BulletBeforeEverySubjectFromAHeader) {
  const struct Case {
    // An empty optional means the header had no Subject field, while an empty string is a field
    // without text. The second still gets the bullet and a space.
    std::optional<std::string> fromHeader;
    std::string shown;
  } cases[] = {
      {std::string("Re: Hi"), "\x95 Re: Hi"},
      {std::string(), "\x95 "},
      {std::string("Unknown"), "\x95 Unknown"},  // a real subject that reads so
      {std::nullopt, "Unknown"},                 // no Subject field: no bullet
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(zn::handheldSubject(c.fromHeader), c.shown);
  }
}

}  // namespace
