// A client connection and a scripted server on loopback, for exact-dialogue tests.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "net/socket.h"
#include "nntp/connection.h"
#include "tests/support/fake_clock.h"
#include "tests/support/nntp/recording_events.h"
#include "tests/support/nntp/scripted_server.h"

namespace zntest {

struct Wire {
  Wire() { zn::systemNetStack().receiveTimeoutMs = 5000; }
  ~Wire() { zn::systemNetStack().receiveTimeoutMs = 60000; }

  // Starts the server and connects to it with useServer.
  void open(const std::optional<zn::NntpLogin>& login = std::nullopt) {
    server.start();
    conn.useServer("127.0.0.1", server.port(), login);
  }
  // Closes the client and gives what it sent on each connection.
  std::vector<std::string> sent() {
    conn.close();
    return server.finish();
  }

  ScriptedNntpServer server;
  RecordingEvents events;
  FakeClock clock;
  zn::NntpConnection conn{zn::systemNetStack(), events, clock};
};

inline const char kGreeting[] = "200 news.test InterNetNews NNRP server ready (posting ok)\r\n";

}  // namespace zntest
