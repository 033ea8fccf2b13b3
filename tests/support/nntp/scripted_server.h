// A scripted NNTP server on 127.0.0.1 for protocol tests: a thread inside the test
// program that plays one script per accepted connection and records every byte the
// client sent. Real sockets, so the Win32 build exercises Winsock under Wine.
#pragma once
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace zntest {

class ServerScript {
 public:
  // Sends bytes at once.
  ServerScript& send(const std::string& bytes);
  // Sends bytes in pieces of the given size with a pause after each piece.
  ServerScript& sendPieces(const std::string& bytes, size_t pieceSize, int pauseMs);
  // Waits for one line (through LF) from the client.
  ServerScript& readLine();
  // Waits for whatever bytes the client sends next, line or not (a TLS ClientHello).
  ServerScript& readSome();
  // Waits for one line, then sends the reply.
  ServerScript& reply(const std::string& bytes) { return readLine().send(bytes); }
  ServerScript& pause(int ms);
  // Closes the connection now (also in the middle of a line).
  ServerScript& hangUp();
  // At the end of a script the server stays silent and keeps recording until the
  // client closes.

  struct Step {
    enum Kind { Send, ReadLine, ReadSome, Pause, HangUp } kind;
    std::string bytes;
    size_t pieceSize = 0;
    int pauseMs = 0;
  };
  std::vector<Step> steps;
};

class ScriptedNntpServer {
 public:
  ScriptedNntpServer();
  ~ScriptedNntpServer();
  ScriptedNntpServer(const ScriptedNntpServer&) = delete;
  ScriptedNntpServer& operator=(const ScriptedNntpServer&) = delete;

  int port() const { return port_; }
  // The script of the next connection to be accepted.
  ServerScript& nextConnection();
  // Starts serving the scripts given so far.
  void start();
  // Waits until every scripted connection has been played and closed by the client (a
  // connection never made ends the wait after a few seconds) and gives what the
  // client sent on each connection that was accepted.
  const std::vector<std::string>& finish();
  size_t accepted();

  // How long the server waits for the client at any one point.
  int waitLimitMs = 10000;

 private:
  void run();
  std::vector<std::unique_ptr<ServerScript>> scripts_;
  std::vector<std::string> received_;
  std::thread thread_;
  bool started_ = false;
  bool finished_ = false;
  long long listener_ = -1;
  int port_ = 0;
};

}  // namespace zntest
