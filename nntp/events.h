// What the news client reports while it connects and logs in. The client only says what
// went wrong and for which server; the program using it decides what the user is told.
#pragma once
#include <string>

namespace zn {

enum class NntpEvent {
  NoServer,         // no server name was given
  SocketLibrary,    // the socket library did not start
  Resolve,          // the server name did not resolve
  Socket,           // no socket could be made
  Connect,          // the server did not take the connection
  NoGreeting,       // the connection ended or stayed silent before the greeting
  GreetingRefused,  // the greeting was neither 200 nor 201 (and not 502)
  NotAuthorized,    // the greeting was 502: no permission to talk
  LoginRefused,     // AUTHINFO USER or PASS was not accepted
};

// A short name for messages and test output.
inline const char* nntpEventName(NntpEvent event) {
  switch (event) {
    case NntpEvent::NoServer: return "no server";
    case NntpEvent::SocketLibrary: return "socket library";
    case NntpEvent::Resolve: return "resolve";
    case NntpEvent::Socket: return "socket";
    case NntpEvent::Connect: return "connect";
    case NntpEvent::NoGreeting: return "no greeting";
    case NntpEvent::GreetingRefused: return "greeting refused";
    case NntpEvent::NotAuthorized: return "not authorized";
    case NntpEvent::LoginRefused: return "login refused";
  }
  return "unknown";
}

class NntpEvents {
 public:
  virtual ~NntpEvents() = default;
  // host: the server name the connection was made for (empty with NoServer).
  virtual void report(NntpEvent event, const std::string& host) = 0;
};

}  // namespace zn
