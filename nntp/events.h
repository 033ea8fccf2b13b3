// What the news client reports while it connects and logs in. The client only says what
// went wrong and for which server; the program using it decides what the user is told.
#pragma once
#include <string>

#include "net/tls.h"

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
  // The TLS handshake or the certificate check of a secure port failed, by reason.
  SecureUntrusted,
  SecureWrongName,
  SecureExpired,
  SecureNoProtocol,
  SecureClosed,
  SecureNoAnswer,
  SecureNotTls,
  SecureHandshake,
};

// The event for a failed secure connection, and back.
inline NntpEvent secureEvent(TlsFailure failure) {
  switch (failure) {
    case TlsFailure::Untrusted: return NntpEvent::SecureUntrusted;
    case TlsFailure::WrongName: return NntpEvent::SecureWrongName;
    case TlsFailure::Expired: return NntpEvent::SecureExpired;
    case TlsFailure::NoProtocol: return NntpEvent::SecureNoProtocol;
    case TlsFailure::Closed: return NntpEvent::SecureClosed;
    case TlsFailure::NoAnswer: return NntpEvent::SecureNoAnswer;
    case TlsFailure::NotTls: return NntpEvent::SecureNotTls;
    case TlsFailure::None:
    case TlsFailure::Handshake: break;
  }
  return NntpEvent::SecureHandshake;
}
inline TlsFailure secureFailure(NntpEvent event) {
  switch (event) {
    case NntpEvent::SecureUntrusted: return TlsFailure::Untrusted;
    case NntpEvent::SecureWrongName: return TlsFailure::WrongName;
    case NntpEvent::SecureExpired: return TlsFailure::Expired;
    case NntpEvent::SecureNoProtocol: return TlsFailure::NoProtocol;
    case NntpEvent::SecureClosed: return TlsFailure::Closed;
    case NntpEvent::SecureNoAnswer: return TlsFailure::NoAnswer;
    case NntpEvent::SecureNotTls: return TlsFailure::NotTls;
    case NntpEvent::SecureHandshake: return TlsFailure::Handshake;
    default: return TlsFailure::None;
  }
}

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
    case NntpEvent::SecureUntrusted: return "secure: untrusted";
    case NntpEvent::SecureWrongName: return "secure: wrong name";
    case NntpEvent::SecureExpired: return "secure: expired";
    case NntpEvent::SecureNoProtocol: return "secure: no protocol";
    case NntpEvent::SecureClosed: return "secure: closed";
    case NntpEvent::SecureNoAnswer: return "secure: no answer";
    case NntpEvent::SecureNotTls: return "secure: not tls";
    case NntpEvent::SecureHandshake: return "secure: handshake";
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
