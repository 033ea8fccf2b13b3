/*
 * Turns a connection or login failure of the news client into error lines in the HotSync log. Most
 * failures have a case with fixed text, the host being passed as a format argument where the line
 * names it; the rest share one line built from the TLS failure's reason.
 */
#include "conduit/context/news_events.h"

#include "sdk/hotsync/services.h"

namespace zn {

void NewsEventLog::report(NntpEvent event, const std::string& host) {
  switch (event) {
    case NntpEvent::NoServer:
      log_.addEntry("Zennet - No server entered.", kLogError, 1);
      return;
    case NntpEvent::SocketLibrary:
      log_.addEntry("Zennet - Incompatible winsock version.", kLogError, 1);
      return;
    case NntpEvent::Resolve:
      log_.addFormattedEntry(kLogError, 1, "Zennet - Can't resolve newsserver %s.", host);
      return;
    case NntpEvent::Socket:
      log_.addEntry("Zennet - Cannot create Socket.", kLogError, 1);
      return;
    case NntpEvent::Connect:
      log_.addFormattedEntry(kLogError, 1, "Zennet - Could not connect to server %s.", host);
      return;
    case NntpEvent::NoGreeting:
      log_.addEntry("Zennet - Disconnected on connect to server.", kLogError, 1);
      return;
    case NntpEvent::GreetingRefused:
      log_.addEntry("Zennet - Server did not accept request to talk.", kLogError, 1);
      return;
    case NntpEvent::NotAuthorized:
      log_.addEntry("Zennet - Server did not accept request to talk.", kLogError, 1);
      log_.addEntry("Zennet - Not authorized to connect to server.", kLogError, 1);
      return;
    case NntpEvent::LoginRefused:
      log_.addEntry("Zennet - Couldn't login to server. Bad password?", kLogError, 1);
      return;
    // Events without a case above leave the switch and are worded as TLS failures, so a new event
    // of another kind needs its own case.
    default:
      break;
  }
  // A secure connection that failed: the reason holds no "%".
  std::string format = "Zennet - Secure connection to server %s failed: ";
  // The reason becomes part of the format itself, where a percent sign would be read as a
  // conversion; the host fills the one %s.
  format += tlsFailureText(secureFailure(event));
  format += '.';
  log_.addFormattedEntry(kLogError, 1, format.c_str(), host);
}

}  // namespace zn
