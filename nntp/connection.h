// The conduit's one connection to a news server.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zn {

class NetStack;
class NetSocket;
class HotSyncLog;

struct NntpLogin {
  std::string userName;
  std::string password;
};

class NntpConnection {
 public:
  NntpConnection(NetStack& net, HotSyncLog& log);
  ~NntpConnection();

  void useServer(const std::string& host, int32_t port, const std::optional<NntpLogin>& login);
  void connect(const std::string& host, int32_t port, const std::optional<NntpLogin>& login);
  void close();
  bool connected() const { return connected_; }

  const std::optional<std::string>& currentServer() const { return currentServer_; }
  int32_t currentPort() const { return currentPort_; }
  const std::optional<NntpLogin>& currentLogin() const { return currentLogin_; }

  void sendCommand(const std::string& text);
  std::optional<std::string> readReplyLine();
  bool login(const std::string& userName, const std::string& password);

 private:
  NetStack& net_;
  HotSyncLog& log_;
  std::unique_ptr<NetSocket> socket_;
  bool connected_ = false;
  std::optional<std::string> currentServer_;
  int32_t currentPort_ = 0;
  std::optional<NntpLogin> currentLogin_;
};

}  // namespace zn
