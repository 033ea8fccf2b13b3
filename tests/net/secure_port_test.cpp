// Which connections begin with TLS, and what the connection does when TLS fails.
#include <gtest/gtest.h>

#include "net/socket.h"
#include "nntp/connection.h"
#include "tests/support/fake_clock.h"
#include "tests/support/nntp/memory_net.h"
#include "tests/support/nntp/recording_events.h"
#include "tests/support/nntp/scripted_server.h"

using zn::NntpLogin;
using zn::TlsFailure;
using zntest::MemoryNet;
using zntest::Reported;
using Event = zn::NntpEvent;
using Reports = std::vector<Reported>;

namespace {

// The in-memory stack with a stand-in for TLS: every secure() is remembered and either
// fails with the given reason or hands the plain socket back unchanged.
struct StubTlsNet : MemoryNet {
  // Read again at each secure() call, so a test can change it between two connections; None lets
  // the call succeed.
  TlsFailure failWith = TlsFailure::None;
  std::vector<std::string> securedHosts;
  // Takes ownership of the plain socket. On success the same socket goes back to the caller, so
  // the dialogue stays readable and can be compared as text. On failure it is destroyed and the
  // caller gets null, which leaves no plain socket to carry on with.
  std::unique_ptr<zn::NetSocket> secure(std::unique_ptr<zn::NetSocket> plain,
                                        const std::string& host, TlsFailure& failure) override {
    // Recorded before the outcome is decided, so failed attempts count as well.
    securedHosts.push_back(host);
    failure = failWith;
    if (failWith != TlsFailure::None) return nullptr;
    return plain;
  }
};

// Each test declares it before the connection, so the events and the clock are destroyed after the
// connection that was given them.
struct Client {
  zntest::RecordingEvents events;
  zntest::FakeClock clock;
};

TEST(NntpSecurePort, OnlyPorts563And443StartWithTls) {
  EXPECT_TRUE(zn::isSecurePort(563));
  EXPECT_TRUE(zn::isSecurePort(443));
  // Near misses: 564 is a neighbour, 5630 and 1563 contain the digits 563, and -563 differs in its
  // sign alone.
  for (int32_t port : {119, 0, 80, 564, 5630, 1563, -563}) EXPECT_FALSE(zn::isSecurePort(port));

  for (int32_t port : {119, 563, 443, 8119}) {
    SCOPED_TRACE(port);
    StubTlsNet net;
    Client c;
    zn::NntpConnection conn(net, c.events, c.clock);
    // The greeting, then the answers to AUTHINFO USER and AUTHINFO PASS. They must be in place
    // before useServer(), which connects and logs in within the call.
    net.add({"200 hi\r\n", "381 more\r\n", "281 ok\r\n"});
    conn.useServer("news.test", port, NntpLogin{"alice", "secret"});
    EXPECT_TRUE(conn.connected());
    // One TLS start for 563 and 443, none for 119 and 8119.
    EXPECT_EQ(net.securedHosts.size(), zn::isSecurePort(port) ? 1u : 0u);
    // The dialogue itself is the same either way.
    EXPECT_EQ(net.connections[0].sent, "AUTHINFO USER alice\r\nAUTHINFO PASS secret\r\n");
    EXPECT_TRUE(c.events.reports.empty());
  }
}

TEST(NntpSecurePort, FailedTlsReportsItsReasonAndSendsNothing) {
  const std::pair<TlsFailure, Event> cases[] = {
      {TlsFailure::Untrusted, Event::SecureUntrusted},
      {TlsFailure::WrongName, Event::SecureWrongName},
      {TlsFailure::Expired, Event::SecureExpired},
      {TlsFailure::NoProtocol, Event::SecureNoProtocol},
      {TlsFailure::Closed, Event::SecureClosed},
      {TlsFailure::NoAnswer, Event::SecureNoAnswer},
      {TlsFailure::NotTls, Event::SecureNotTls},
      {TlsFailure::Handshake, Event::SecureHandshake},
  };
  for (const auto& [failure, event] : cases) {
    SCOPED_TRACE(zn::tlsFailureText(failure));
    // The way back from event to reason must agree with the table too, so a new failure kind needs
    // both directions.
    EXPECT_EQ(zn::secureFailure(event), failure);
    StubTlsNet net;
    net.failWith = failure;
    Client c;
    zn::NntpConnection conn(net, c.events, c.clock);
    net.add({"200 hi\r\n", "381 more\r\n", "281 ok\r\n"});
    conn.useServer("secure.test", 563, NntpLogin{"alice", "secret"});
    EXPECT_FALSE(conn.connected());
    // Comparing the whole list also proves that a failed login or a lost connection is not
    // reported on top of the TLS reason.
    EXPECT_EQ(c.events.reports, (Reports{{event, "secure.test"}}));
    EXPECT_EQ(net.connections[0].sent, "");  // no AUTHINFO, no fall-back to plain
    EXPECT_EQ(net.connections[0].delivered, 0u);
    // The next server by name is tried as usual.
    net.failWith = TlsFailure::None;
    // A second scripted connection, for the next server. Port 119 does not go through secure().
    net.add({"200 other\r\n"});
    conn.useServer("other.test", 119, std::nullopt);
    EXPECT_TRUE(conn.connected());
  }
}

TEST(NntpSecurePort, BodyCutOffReconnectsThroughTlsAgain) {
  StubTlsNet net;
  Client c;
  zn::NntpConnection conn(net, c.events, c.clock);
  std::string body(3000, 'x');
  // Puts a CR LF over two characters at 70, 142 and so on up to 2950, which gives lines of 70
  // characters and leaves the size at 3000.
  for (size_t i = 70; i < body.size(); i += 72) body.replace(i, 2, "\r\n");
  net.add({"200 hi\r\n", "222 57 <a@test> body\r\n", body + "\r\n.\r\n"});
  // Script for the connection that replaces the first one: greeting, the answer to GROUP with 60
  // as the last number, then two 223 replies, for articles 60 and 57.
  net.add({"200 again\r\n", "211 9 50 60 comp.test\r\n", "223 60 <z@test>\r\n",
           "223 57 <a@test>\r\n"});
  conn.useServer("news.test", 443, std::nullopt);
  // Far below the 3000 bytes on offer, so the fetch stops with the rest of the body still unread.
  // Those bytes would be taken for the reply to the next command, hence the close and the new
  // connection expected below.
  conn.setBodyLimit(500);
  ASSERT_TRUE(conn.fetchBody("57", "comp.test"));
  // The same name twice: the first connection and its replacement both went through secure().
  EXPECT_EQ(net.securedHosts, (std::vector<std::string>{"news.test", "news.test"}));
  EXPECT_TRUE(net.connections[0].closed);
  // "GROUP comp.test" has 15 characters and the CR is the 16th, so a longer group name would not
  // match.
  EXPECT_EQ(net.connections[1].sent.substr(0, 16), "GROUP comp.test\r");
}

// The build's real TLS layer meets a server speaking plain NNTP on 563: it has sent its
// ClientHello and nothing else, and says why it gave up.
TEST(NntpSecurePort, PlainServerOnTheSecurePortIsNotTls) {
  // The second round delivers a lone "2" first, less than the five bytes of a TLS record header.
  // The verdict has to be the same however the greeting is split.
  for (bool whole : {true, false}) {
    SCOPED_TRACE(whole);
    MemoryNet net;
    Client c;
    zn::NntpConnection conn(net, c.events, c.clock);
    if (whole)
      net.add({"200 news.test InterNetNews NNRP server ready\r\n"});
    else
      net.add({"2", "00 hi\r\n"});
    conn.useServer("news.test", 563, NntpLogin{"alice", "secret"});
    EXPECT_FALSE(conn.connected());
    EXPECT_EQ(c.events.reports, (Reports{{Event::SecureNotTls, "news.test"}}));
    const std::string& sent = net.connections[0].sent;
    // Five bytes are one TLS record header; with less than that, the checks on the content would
    // say little.
    ASSERT_GE(sent.size(), 5u);
    EXPECT_EQ(sent.substr(0, 2), std::string("\x16\x03", 2));  // a handshake record
    EXPECT_EQ(sent.find("AUTHINFO"), std::string::npos);
    EXPECT_TRUE(net.connections[0].closed);
  }
}

TEST(NntpSecurePort, ServerThatClosesOrFailsDuringTheHandshake) {
  const struct {
    const char* name;
    // What the server sends before it ends, one string per piece. The strings are built with an
    // explicit length because they contain zero bytes, at which a plain C string would stop. In
    // the mid-record case the header announces 0x40 = 64 bytes and two follow.
    std::vector<std::string> pieces;
    // Makes the receive itself fail instead of reporting an orderly end; this is what separates
    // SecureNoAnswer from SecureClosed when no bytes arrive in either case.
    bool failReceive;
    Event event;
  } cases[] = {
      {"closed at once", {}, false, Event::SecureClosed},
      {"closed mid-record", {std::string("\x16\x03\x03\x00\x40\x02\x00", 7)}, false,
       Event::SecureClosed},
      {"receive fails (time-out)", {}, true, Event::SecureNoAnswer},
      {"fatal alert of no known kind", {std::string("\x15\x03\x03\x00\x02\x02\xff", 7)},
       false, Event::SecureHandshake},
      {"protocol version alert", {std::string("\x15\x03\x03\x00\x02\x02\x46", 7)},
       false, Event::SecureNoProtocol},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    MemoryNet net;
    Client c;
    zn::NntpConnection conn(net, c.events, c.clock);
    // add() returns the connection it has just made, so the flag lands on the one that useServer()
    // is about to open.
    net.add(k.pieces).failReceive = k.failReceive;
    conn.useServer("news.test", 443, std::nullopt);
    EXPECT_FALSE(conn.connected());
    EXPECT_EQ(c.events.reports, (Reports{{k.event, "news.test"}}));
  }
}

}  // namespace

namespace {

// The build's TLS layer (SChannel under Wine, GnuTLS natively) over real sockets, against
// servers that never finish a handshake.
TEST(NntpSecurePort, SystemTlsAgainstServersThatFailTheHandshake) {
  // The start of a server's answer, 11 bytes long. The record header announces 0x60 = 96 bytes,
  // which is the 4-byte message header plus 0x5c = 92, but six of them follow.
  const std::string partial("\x16\x03\x03\x00\x60\x02\x00\x00\x5c\x03\x03", 11);
  const struct {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture; the partial record is
    // handed in as the second argument instead.
    void (*script)(zntest::ServerScript&, const std::string&);
    TlsFailure expected;
  } cases[] = {
      {"silent", [](zntest::ServerScript&, const std::string&) {}, TlsFailure::NoAnswer},
      {"plain NNTP",
       [](zntest::ServerScript& s, const std::string&) {
         // Reading first makes the server wait for the ClientHello, so the answer cannot overtake
         // it.
         s.readSome().send("200 news.test NNRP server ready\r\n");
       },
       TlsFailure::NotTls},
      {"closes mid-record",
       [](zntest::ServerScript& s, const std::string& p) { s.readSome().sendPieces(p, 3, 20).hangUp(); },
       TlsFailure::Closed},
      {"closes at once", [](zntest::ServerScript& s, const std::string&) { s.readSome().hangUp(); },
       TlsFailure::Closed},
  };
  // The silent case lasts until this time-out runs out, so it is kept short. The setting belongs
  // to the shared system stack and not to one socket.
  zn::systemNetStack().receiveTimeoutMs = 400;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    zntest::ScriptedNntpServer server;
    k.script(server.nextConnection(), partial);
    server.start();
    bool resolveFailed = false;
    auto plain = zn::systemNetStack().open("localhost", server.port(), resolveFailed);
    ASSERT_TRUE(plain);
    ASSERT_TRUE(plain->connect());
    TlsFailure failure = TlsFailure::None;
    // startTls() needs a socket that is already connected and takes it over; after a failure the
    // caller has neither the plain nor the secure one.
    auto tls = zn::startTls(std::move(plain), "localhost", zn::TlsOptions{}, failure);
    EXPECT_FALSE(tls);
    EXPECT_EQ(failure, k.expected) << zn::tlsFailureText(failure);
    // One string per accepted connection, so a size of 1 shows that no second attempt was made
    // after the failure.
    const std::vector<std::string>& got = server.finish();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].substr(0, 2), std::string("\x16\x03", 2));  // the ClientHello alone
    EXPECT_EQ(got[0].find("AUTHINFO"), std::string::npos);
  }
  // Without this the 400 ms would carry over to later tests in the same process.
  zn::systemNetStack().receiveTimeoutMs = 60000;
}

}  // namespace

namespace {

TEST(NntpSecurePort, FatalAlertsThatMeanNoCommonProtocol) {
  // Passes the size along with the pointer, since the records contain zero bytes.
  auto bytes = [](const std::string& s) {
    return zn::failureOfAlerts(reinterpret_cast<const unsigned char*>(s.data()), s.size());
  };
  // A complete handshake record: five header bytes and a payload of three. The search must step
  // over it by its length to reach the alert behind it.
  const std::string hello("\x16\x03\x03\x00\x03\x02\x00\x00", 8);
  // None means that the bytes hold no alert pointing to a missing common protocol. The warning
  // differs from the first case in its level byte alone, 1 instead of 2. The case inside a
  // handshake record carries the same seven alert bytes as payload, so a search for the byte
  // pattern instead of a walk from header to header would fail there.
  const struct {
    const char* name;
    std::string records;
    TlsFailure expected;
  } cases[] = {
      {"protocol_version", std::string("\x15\x03\x03\x00\x02\x02\x46", 7), TlsFailure::NoProtocol},
      {"handshake_failure after a handshake record",
       hello + std::string("\x15\x03\x03\x00\x02\x02\x28", 7), TlsFailure::NoProtocol},
      {"insufficient_security", std::string("\x15\x03\x01\x00\x02\x02\x47", 7),
       TlsFailure::NoProtocol},
      {"a warning", std::string("\x15\x03\x03\x00\x02\x01\x46", 7), TlsFailure::None},
      {"bad_certificate", std::string("\x15\x03\x03\x00\x02\x02\x2a", 7), TlsFailure::None},
      {"cut short", std::string("\x15\x03\x03\x00\x02\x02", 6), TlsFailure::None},
      {"inside a handshake record", std::string("\x16\x03\x03\x00\x07\x15\x03\x03\x00\x02\x02\x46", 12),
       TlsFailure::None},
      {"nothing", "", TlsFailure::None},
  };
  for (const auto& k : cases) EXPECT_EQ(bytes(k.records), k.expected) << k.name;
}

}  // namespace
