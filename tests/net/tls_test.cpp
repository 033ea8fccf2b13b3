// The native TLS layer against a GnuTLS server on loopback, with certificates made by
// tests/support/tls/make-certs.sh: a whole dialogue with records and receives cut
// anywhere, every handshake failure with its reason, and a secure NNTP connection.
#include <arpa/inet.h>
#include <gnutls/gnutls.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <thread>
#include <utility>

#include "net/socket.h"
#include "net/tls.h"
#include "nntp/connection.h"
#include "tests/support/fake_clock.h"
#include "tests/support/nntp/recording_events.h"
#include "tests/support/temp_dir.h"

using zn::TlsFailure;

namespace {

// The first call makes the directory and runs the script; later calls reuse both. Server threads
// call this too, which works because C++ initialises local statics once even when threads race.
// Callers append file names directly to the returned path.
const std::string& certDir() {
  static zntest::TempDir dir;
  // The result is kept, so a failed script is not run again but is reported at each call.
  static bool made = [] {
    // Without the variable, the script is looked up from the current directory.
    const char* src = std::getenv("ZN_SOURCE_DIR");
    std::string cmd = std::string("bash ") + (src ? src : ".") +
                      "/tests/support/tls/make-certs.sh " + dir.path();
    return std::system(cmd.c_str()) == 0;
  }();
  EXPECT_TRUE(made);
  return dir.path();
}

// One connection on loopback, served by a thread.
class TlsServer {
 public:
  // Tls runs a handshake and a dialogue; the other modes end the connection before any handshake
  // can complete.
  enum class Mode { Tls, CloseAtOnce, Silent, PlainText, HalfRecord };
  Mode mode = Mode::Tls;
  // Base name of the .pem and .key files in certDir().
  std::string cert = "good";
  // GnuTLS priority string, used in Tls mode alone; it can restrict the protocol versions on
  // offer.
  std::string priority = "NORMAL";
  size_t recordSize = 0;  // what the server writes goes out in records this big (0: whole)
  // Filled by the server:
  std::string received;  // application bytes after the handshake
  bool handshook = false;

  // Listens before the thread exists, so a client may connect as soon as the constructor is done;
  // the kernel holds the connection until accept().
  TlsServer() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0 and the system picks a free one; getsockname() then tells which.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    listen(listener_, 1);
  }
  // Joins before closing, because the thread still uses the listener in accept(). It also covers
  // tests that return early from an ASSERT: destroying a std::thread that was not joined ends the
  // process.
  ~TlsServer() {
    finish();
    ::close(listener_);
  }
  int port() const { return port_; }
  // Set mode, cert, priority and recordSize before this call, since the thread reads them without
  // a lock. The thread holds a pointer to this object, which therefore must not move.
  void start() {
    thread_ = std::thread([this] { serve(); });
  }
  // Waits for the connection to be served. Read received after this, as the join is what makes the
  // thread's writes visible. A second call does nothing, so tests may call it ahead of the
  // destructor.
  void finish() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  void serve() {
    int fd = accept(listener_, nullptr, nullptr);
    if (fd < 0) return;
    timeval tv{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    switch (mode) {
      case Mode::CloseAtOnce: break;
      case Mode::Silent: {
        char c;
        ::recv(fd, &c, 1, MSG_PEEK);  // the ClientHello
        ::recv(fd, &c, 1, 0);
        // The connection stays open meanwhile; closing it earlier would look like
        // TlsFailure::Closed instead of no answer.
        usleep(800 * 1000);  // past the client's time-out
        break;
      }
      // Sends without waiting for the ClientHello, then pauses so that the close does not follow
      // at once. MSG_NOSIGNAL turns a vanished client into an error instead of a signal that would
      // kill the test.
      case Mode::PlainText: ::send(fd, "200 plain news\r\n", 16, MSG_NOSIGNAL); usleep(300 * 1000); break;
      // The header announces 0x50 = 80 bytes, but one follows before the close.
      case Mode::HalfRecord: ::send(fd, "\x16\x03\x03\x00\x50\x02", 6, MSG_NOSIGNAL); break;
      case Mode::Tls: serveTls(fd); break;
    }
    ::close(fd);
  }

  // Each gnutls_record_send() call makes at most one record, so the step sets the record size.
  // With recordSize 5 the 17-byte greeting goes out as 5, 5, 5 and 2. Without a limit, a long body
  // still takes several calls, because a record holds a limited amount; n says how much was taken.
  void write(gnutls_session_t s, const std::string& bytes) {
    size_t step = recordSize ? recordSize : bytes.size();
    for (size_t at = 0; at < bytes.size();) {
      ssize_t n = gnutls_record_send(s, bytes.data() + at, std::min(step, bytes.size() - at));
      if (n < 0) return;
      at += size_t(n);  // at most one whole record per call
    }
  }

  void serveTls(int fd) {
    gnutls_certificate_credentials_t cred;
    gnutls_certificate_allocate_credentials(&cred);
    std::string dir = certDir();
    gnutls_certificate_set_x509_key_file(cred, (dir + cert + ".pem").c_str(),
                                         (dir + cert + ".key").c_str(), GNUTLS_X509_FMT_PEM);
    gnutls_session_t s;
    gnutls_init(&s, GNUTLS_SERVER);
    gnutls_priority_set_direct(s, priority.c_str(), nullptr);
    gnutls_credentials_set(s, GNUTLS_CRD_CERTIFICATE, cred);
    gnutls_transport_set_int(s, fd);
    int r;
    // Repeated after errors that are not fatal, such as an interrupted receive.
    do r = gnutls_handshake(s);
    while (r < 0 && !gnutls_error_is_fatal(r));
    // After a failed handshake the dialogue is skipped and received stays empty, which the failure
    // tests rely on.
    if (r == 0) {
      handshook = true;
      write(s, "200 secure news\r\n");
      // Holds bytes not yet handled as a line: one receive may bring part of a line or several
      // lines. received keeps the full stream for the test.
      std::string pending;
      char buf[4096];
      for (bool done = false; !done;) {
        ssize_t n = gnutls_record_recv(s, buf, sizeof buf);
        if (n == GNUTLS_E_AGAIN || n == GNUTLS_E_INTERRUPTED) continue;
        // 0 is the client's orderly end, a negative value a broken connection.
        if (n <= 0) break;
        received.append(buf, size_t(n));
        pending.append(buf, size_t(n));
        for (size_t lf; (lf = pending.find('\n')) != std::string::npos;) {
          std::string line = pending.substr(0, lf + 1);
          pending.erase(0, lf + 1);
          if (line == "QUIT\r\n") {
            write(s, "205 bye\r\n");
            // Sends close_notify without waiting for the client's, so the client reads a clean end
            // after the 205.
            gnutls_bye(s, GNUTLS_SHUT_WR);
            done = true;
          } else if (line.compare(0, 14, "AUTHINFO USER ") == 0) {
            write(s, "381 more\r\n");
          } else if (line.compare(0, 14, "AUTHINFO PASS ") == 0) {
            write(s, "281 ok\r\n");
          } else if (line.compare(0, 4, "BIG ") == 0) {
            // The number starts behind the four characters "BIG "; atol stops at the CR.
            write(s, "222 body\r\n" + bigBody(size_t(std::atol(line.c_str() + 4))));
          } else if (line == "CUT\r\n") {
            // Half an application record, then the connection ends.
            gnutls_transport_set_push_function(s, [](gnutls_transport_ptr_t p, const void* d,
                                                     size_t len) -> ssize_t {
              // gnutls_transport_set_int() stored the descriptor in the transport pointer, so it
              // is cast back here.
              int f = int(reinterpret_cast<intptr_t>(p));
              ::send(f, d, std::min<size_t>(len, 9), MSG_NOSIGNAL);
              ::shutdown(f, SHUT_RDWR);
              // Claims that the whole record went out, so GnuTLS does not try again. The client
              // has received 9 bytes, the 5-byte header and 4 of the payload, and then the end.
              return ssize_t(len);
            });
            gnutls_record_send(s, "211 never whole\r\n", 17);
            done = true;
          } else {
            // The line still has its CR LF, so "MODE READER" comes back as a complete 211 reply.
            write(s, "211 " + line);
          }
        }
      }
    }
    // The session refers to the credentials, so it goes first.
    gnutls_deinit(s);
    gnutls_certificate_free_credentials(cred);
  }
  int listener_;
  int port_ = 0;
  std::thread thread_;

 public:
  // Yields the same text for the same n, so the test can rebuild what the server sent. The text is
  // cut to exactly n bytes, perhaps within a line, and five bytes of ending follow: 2000 gives
  // 2005. Each line begins with "line", so the closing dot line cannot turn up earlier.
  static std::string bigBody(size_t n) {
    std::string b;
    for (size_t i = 0; b.size() < n; ++i) b += "line " + std::to_string(i) + " of the body\r\n";
    b.resize(n);
    return b + "\r\n.\r\n";
  }
};

// Receives and sends in pieces of at most the given sizes: records arrive cut anywhere.
class Trickle : public zn::NetSocket {
 public:
  // A limit of 0 means none. The inner socket must already be connected if connect() is not called
  // through the wrapper.
  Trickle(std::unique_ptr<zn::NetSocket> s, size_t recvMax, size_t sendMax)
      : s_(std::move(s)), recvMax_(recvMax), sendMax_(sendMax) {}
  bool connect() override { return s_->connect(); }
  // May take less than offered and returns how much, so the TLS layer above has to send the rest
  // itself.
  long send(const void* d, size_t len) override {
    return s_->send(d, sendMax_ ? std::min(len, sendMax_) : len);
  }
  long recv(void* b, size_t len) override {
    return s_->recv(b, recvMax_ ? std::min(len, recvMax_) : len);
  }
  void close() override { s_->close(); }

 private:
  std::unique_ptr<zn::NetSocket> s_;
  size_t recvMax_, sendMax_;
};

// Sets the shared receive time-out for one scope. The destructor also runs when an ASSERT leaves
// the test; it puts back 60000, not the value found before.
struct Timeout {
  explicit Timeout(int ms) { zn::systemNetStack().receiveTimeoutMs = ms; }
  ~Timeout() { zn::systemNetStack().receiveTimeoutMs = 60000; }
};

// Opens and connects before wrapping, and gives null if either step fails.
std::unique_ptr<zn::NetSocket> plainTo(int port, size_t recvMax = 0, size_t sendMax = 0) {
  bool resolveFailed = false;
  auto s = zn::systemNetStack().open("localhost", port, resolveFailed);
  if (!s || !s->connect()) return nullptr;
  return std::make_unique<Trickle>(std::move(s), recvMax, sendMax);
}

// Reads from a socket up to and including end; what came in behind it stays for the next.
struct Reader {
  zn::NetSocket& s;
  std::string pending;
  // Searches everything collected so far after each receive, so an end mark split over two
  // receives is found. If the stream ends or fails first, it returns what had arrived and keeps
  // nothing, and the mismatch shows in the caller's comparison.
  std::string until(const std::string& end) {
    char buf[3000];
    size_t at;
    while ((at = pending.find(end)) == std::string::npos) {
      long n = s.recv(buf, sizeof buf);
      if (n <= 0) return std::exchange(pending, std::string());
      pending.append(buf, size_t(n));
    }
    std::string got = pending.substr(0, at + end.size());
    pending.erase(0, at + end.size());
    return got;
  }
};

// Expects a single send() to take everything, even when the Trickle below passes on one byte at a
// time.
bool sendAll(zn::NetSocket& s, const std::string& bytes) {
  return s.send(bytes.data(), bytes.size()) == long(bytes.size());
}

zn::TlsOptions trusting() { return zn::TlsOptions{certDir() + "ca.pem"}; }

TEST(TlsLayer, DialogueWithRecordsAndReceivesCutAnywhere) {
  const struct {
    // 0 lifts a limit. The cases run from no cutting at all to single bytes both ways; 16384 is
    // the largest payload of a TLS record.
    size_t recvMax, sendMax, recordSize, bodySize;
  } cases[] = {{0, 0, 0, 200000}, {1, 1, 1, 2000}, {7, 3, 5, 20000}, {5, 0, 16384, 100000},
               {100, 0, 3, 8000}};
  Timeout t(5000);
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.recvMax << "/" << k.sendMax << "/" << k.recordSize);
    TlsServer server;
    server.recordSize = k.recordSize;
    server.start();
    // Starts with a failure, so the check below passes only if startTls() itself sets None.
    TlsFailure failure = TlsFailure::Handshake;
    auto tls = zn::startTls(plainTo(server.port(), k.recvMax, k.sendMax), "localhost",
                            trusting(), failure);
    ASSERT_EQ(failure, TlsFailure::None) << zn::tlsFailureText(failure);
    ASSERT_TRUE(tls);
    Reader r{*tls, {}};
    EXPECT_EQ(r.until("\r\n"), "200 secure news\r\n");
    std::string big = "BIG " + std::to_string(k.bodySize) + "\r\n";
    // Two commands in one send, so the server finds two lines together and the start of the body
    // may arrive with the first reply.
    ASSERT_TRUE(sendAll(*tls, "MODE READER\r\n" + big));
    EXPECT_EQ(r.until("\r\n"), "211 MODE READER\r\n");
    std::string body = r.until("\r\n.\r\n");
    // Compared with == inside EXPECT_TRUE so that a mismatch prints the size and not up to 200000
    // bytes.
    EXPECT_TRUE(body == "222 body\r\n" + TlsServer::bigBody(k.bodySize)) << body.size();
    ASSERT_TRUE(sendAll(*tls, "QUIT\r\n"));
    EXPECT_EQ(r.until("\r\n"), "205 bye\r\n");
    char c;
    EXPECT_EQ(tls->recv(&c, 1), 0);  // the server's close_notify
    tls->close();
    server.finish();
    EXPECT_EQ(server.received, "MODE READER\r\n" + big + "QUIT\r\n");
  }
}

TEST(TlsLayer, ServerClosingMidRecordEndsTheStream) {
  Timeout t(5000);
  TlsServer server;
  server.start();
  TlsFailure failure;
  auto tls = zn::startTls(plainTo(server.port()), "localhost", trusting(), failure);
  ASSERT_TRUE(tls);
  Reader r{*tls, {}};
  EXPECT_EQ(r.until("\r\n"), "200 secure news\r\n");
  ASSERT_TRUE(sendAll(*tls, "CUT\r\n"));
  char buf[100];
  // Either 0 or a negative value will do; what matters is that none of the half record is handed
  // out as data.
  EXPECT_LT(tls->recv(buf, sizeof buf), 1);
  EXPECT_LT(tls->send("X\r\n", 3), 0);  // the stream stays ended
}

TEST(TlsLayer, FailuresGiveTheirReasonBeforeAnyByteOfTheDialogue) {
  using Mode = TlsServer::Mode;
  const struct {
    const char* name;
    Mode mode;
    const char* cert;
    const char* priority;
    // False passes empty options, so even the good certificate has no known authority.
    bool trustCa;
    const char* host;
    TlsFailure expected;
  } cases[] = {
      {"untrusted authority", Mode::Tls, "untrusted", "NORMAL", true, "localhost",
       TlsFailure::Untrusted},
      {"authority not given", Mode::Tls, "good", "NORMAL", false, "localhost",
       TlsFailure::Untrusted},
      {"another name", Mode::Tls, "other", "NORMAL", true, "localhost", TlsFailure::WrongName},
      {"name asked differs", Mode::Tls, "good", "NORMAL", true, "127.0.0.1",
       TlsFailure::WrongName},
      {"expired", Mode::Tls, "expired", "NORMAL", true, "localhost", TlsFailure::Expired},
      {"TLS 1.1 only", Mode::Tls, "good", "NORMAL:-VERS-ALL:+VERS-TLS1.1", true, "localhost",
       TlsFailure::NoProtocol},
      {"closes at once", Mode::CloseAtOnce, "good", "", true, "localhost", TlsFailure::Closed},
      {"closes mid-record", Mode::HalfRecord, "good", "", true, "localhost", TlsFailure::Closed},
      {"silent", Mode::Silent, "good", "", true, "localhost", TlsFailure::NoAnswer},
      {"plain NNTP", Mode::PlainText, "good", "", true, "localhost", TlsFailure::NotTls},
  };
  // Must stay below the 800 ms for which the silent server keeps its connection open.
  Timeout t(300);
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    TlsServer server;
    server.mode = k.mode;
    server.cert = k.cert;
    server.priority = k.priority;
    server.start();
    TlsFailure failure = TlsFailure::None;
    auto tls = zn::startTls(plainTo(server.port()), k.host,
                            k.trustCa ? trusting() : zn::TlsOptions{}, failure);
    EXPECT_FALSE(tls);
    EXPECT_EQ(failure, k.expected) << zn::tlsFailureText(failure);
    server.finish();
    EXPECT_EQ(server.received, "");
  }
}

// A stack whose port 563 leads to the test's server: NntpConnection over real TLS.
struct SecureLoopback : zn::NetStack {
  int port;
  // Trusts the test authority; secure() is not overridden, so the base class does the TLS.
  explicit SecureLoopback(int p) : port(p) { tls = trusting(); }
  int startup() override { return 0; }
  // Ignores the port asked for: the connection sees 563 and chooses TLS, while the socket goes to
  // the test server's own port.
  std::unique_ptr<zn::NetSocket> open(const std::string& host, int32_t,
                                      bool& resolveFailed) override {
    return zn::systemNetStack().open(host, port, resolveFailed);
  }
};

TEST(TlsLayer, NewsConnectionLogsInOverTlsOnlyWhenTheCheckPassed) {
  Timeout t(5000);
  // Both connect alike; "other" is a certificate for another name, so the login must not be sent.
  for (const char* cert : {"good", "other"}) {
    SCOPED_TRACE(cert);
    TlsServer server;
    server.cert = cert;
    server.start();
    SecureLoopback net(server.port());
    zntest::RecordingEvents events;
    zntest::FakeClock clock;
    zn::NntpConnection conn(net, events, clock);
    conn.useServer("localhost", 563, zn::NntpLogin{"alice", "secret"});
    bool good = std::string(cert) == "good";
    EXPECT_EQ(conn.connected(), good);
    if (good) {
      EXPECT_EQ(conn.command("QUIT"), std::optional<std::string>("205 bye\r\n"));
      EXPECT_TRUE(events.reports.empty());
    } else {
      EXPECT_EQ(events.reports,
                (std::vector<zntest::Reported>{{zn::NntpEvent::SecureWrongName, "localhost"}}));
    }
    // Closed before the join, so the server thread cannot be left waiting for a client that still
    // holds the connection open.
    conn.close();
    server.finish();
    EXPECT_EQ(server.received,
              good ? "AUTHINFO USER alice\r\nAUTHINFO PASS secret\r\nQUIT\r\n" : "");
  }
}

}  // namespace
