/*
 * Plays prepared scripts to real clients over a loopback socket and keeps what each client sent. A
 * test adds one script per expected connection, starts the server, runs its client and calls
 * finish(). One thread serves the connections in turn, so the scripts must be complete before
 * start(), and the received bytes are handed out after the join, which is why no lock is needed.
 */
#include "tests/support/nntp/scripted_server.h"

#include <chrono>
#include <cstring>
#include <stdexcept>

#ifdef _WIN32
#include <winsock2.h>
using SockT = SOCKET;
constexpr SockT kNoSocket = INVALID_SOCKET;
static void closeSock(SockT s) { closesocket(s); }
static int sendFlags() { return 0; }
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
using SockT = int;
constexpr SockT kNoSocket = -1;
static void closeSock(SockT s) { ::close(s); }
// Without this flag, sending to a client that has closed would raise SIGPIPE and could end the
// test process.
static int sendFlags() { return MSG_NOSIGNAL; }
#endif

namespace zntest {

namespace {

void startSockets() {
#ifdef _WIN32
  // The static's initializer runs once per process, however many servers are made.
  static bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  (void)started;
#endif
}

// Waits until s is readable; false after limitMs.
bool waitReadable(SockT s, int limitMs) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  timeval tv{};
  // select wants seconds and microseconds apart: 1500 ms becomes 1 s and 500000 us.
  tv.tv_sec = limitMs / 1000;
  tv.tv_usec = (limitMs % 1000) * 1000;
  // A timeout (0) and an error (-1) both give false. A closed peer counts as readable, and recv
  // then reports the close.
  return select(int(s) + 1, &set, nullptr, nullptr, &tv) > 0;
}

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void sendAll(SockT s, const char* data, size_t len) {
  while (len > 0) {
    // send may take only part of the data, so the loop goes on from what was accepted.
    int n = ::send(s, data, int(len), sendFlags());
    if (n <= 0) return;  // the client has gone; the rest of the script is moot
    data += n;
    len -= size_t(n);
  }
}

}  // namespace

ServerScript& ServerScript::send(const std::string& bytes) {
  steps.push_back({Step::Send, bytes, 0, 0});
  return *this;
}
ServerScript& ServerScript::sendPieces(const std::string& bytes, size_t pieceSize, int pauseMs) {
  // A pieceSize of 0, as send() stores it, means all the bytes at once.
  steps.push_back({Step::Send, bytes, pieceSize, pauseMs});
  return *this;
}
ServerScript& ServerScript::readLine() {
  steps.push_back({Step::ReadLine, "", 0, 0});
  return *this;
}
ServerScript& ServerScript::readSome() {
  steps.push_back({Step::ReadSome, "", 0, 0});
  return *this;
}
ServerScript& ServerScript::pause(int ms) {
  steps.push_back({Step::Pause, "", 0, ms});
  return *this;
}
ServerScript& ServerScript::hangUp() {
  steps.push_back({Step::HangUp, "", 0, 0});
  return *this;
}

ScriptedNntpServer::ScriptedNntpServer() {
  startSockets();
  SockT s = ::socket(AF_INET, SOCK_STREAM, 0);
  if (s == kNoSocket) throw std::runtime_error("scripted server: socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port, which getsockname reads back below. As the socket
  // already listens here, a client can connect before start().
  addr.sin_port = 0;
  if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s, 8) != 0) {
    closeSock(s);
    throw std::runtime_error("scripted server: bind/listen");
  }
#ifdef _WIN32
  int len = sizeof addr;
#else
  socklen_t len = sizeof addr;
#endif
  getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  listener_ = static_cast<long long>(s);
}

ScriptedNntpServer::~ScriptedNntpServer() {
  // The thread must end first, since it still accepts on the listener.
  finish();
  closeSock(static_cast<SockT>(listener_));
}

ServerScript& ScriptedNntpServer::nextConnection() {
  // Held by pointer so that the returned reference stays valid when a later call grows the vector.
  scripts_.push_back(std::make_unique<ServerScript>());
  return *scripts_.back();
}

void ScriptedNntpServer::start() {
  if (started_) return;
  started_ = true;
  thread_ = std::thread([this] { run(); });
}

const std::vector<std::string>& ScriptedNntpServer::finish() {
  // Joins once; later calls, and calls without a start(), just return the list.
  if (started_ && !finished_) {
    thread_.join();
    finished_ = true;
  }
  return received_;
}

// Blocks until the server thread has ended, because it goes through finish().
size_t ScriptedNntpServer::accepted() { return finish().size(); }

void ScriptedNntpServer::run() {
  SockT listener = static_cast<SockT>(listener_);
  for (const auto& script : scripts_) {
    // A client that doesn't come within the limit ends the whole run, and later scripts are not
    // played.
    if (!waitReadable(listener, waitLimitMs)) return;
    SockT c = ::accept(listener, nullptr, nullptr);
    if (c == kNoSocket) return;
    received_.emplace_back();
    std::string& got = received_.back();
    size_t consumed = 0;  // bytes of got taken by ReadLine steps
    bool open = true;
    // Receives what is there (waiting up to the limit); false when the client closed.
    auto receive = [&]() {
      if (!waitReadable(c, waitLimitMs)) return false;
      char buf[4096];
      int n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) return false;
      got.append(buf, size_t(n));
      return true;
    };
    for (const ServerScript::Step& step : script->steps) {
      if (!open) break;
      switch (step.kind) {
        case ServerScript::Step::Send:
          if (step.pieceSize == 0) {
            sendAll(c, step.bytes.data(), step.bytes.size());
          } else {
            // Ten bytes in pieces of 4 go out as 4, 4 and 2, with a pause after each, the last
            // included.
            for (size_t at = 0; at < step.bytes.size(); at += step.pieceSize) {
              sendAll(c, step.bytes.data() + at, std::min(step.pieceSize, step.bytes.size() - at));
              sleepMs(step.pauseMs);
            }
          }
          break;
        case ServerScript::Step::ReadLine: {
          size_t lf;
          // Bytes past the LF stay for later steps: with "AB\r\nCD" received, the LF is at 3,
          // consumed becomes 4 and "CD" is left.
          while ((lf = got.find('\n', consumed)) == std::string::npos)
            if (!receive()) {
              // The break leaves only this inner loop; the cleared flag then stops the script
              // before its next step.
              open = false;
              break;
            }
          if (open) consumed = lf + 1;
          break;
        }
        case ServerScript::Step::ReadSome:
          // Waits only when nothing is left over from earlier receives, then takes everything.
          if (got.size() <= consumed && !receive()) open = false;
          consumed = got.size();
          break;
        case ServerScript::Step::Pause:
          sleepMs(step.pauseMs);
          break;
        case ServerScript::Step::HangUp:
          open = false;
          break;
      }
    }
    // After a full script, the client's remaining bytes are collected until it closes or stays
    // silent for the limit. HangUp skips this and closes at once.
    if (open) {
      while (receive()) {
      }
    }
    closeSock(c);
  }
}

}  // namespace zntest
