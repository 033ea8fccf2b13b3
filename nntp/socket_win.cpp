// Windows Sockets 1.1 for the Win32 build.
#include <winsock.h>

#include <cstring>

#include "nntp/socket.h"

namespace zn {

namespace {

// Owns its socket handle from construction until close(). The address found by open() is kept
// here, so that connecting is a separate step with its own error.
class WinSocket : public NetSocket {
 public:
  WinSocket(SOCKET s, const sockaddr_in& addr) : s_(s), addr_(addr) {}
  ~WinSocket() override { close(); }

  bool connect() override {
    return ::connect(s_, reinterpret_cast<const sockaddr*>(&addr_), sizeof addr_) == 0;
  }
  void send(const void* data, size_t len) override {
    (void)::send(s_, static_cast<const char*>(data), int(len), 0);
  }
  // Gives the byte count, 0 when the server has closed its side, and -1 on an error, an expired
  // receive timeout included.
  long recv(void* buffer, size_t len) override {
    int n = ::recv(s_, static_cast<char*>(buffer), int(len), 0);
    return n == SOCKET_ERROR ? -1 : long(n);
  }
  // INVALID_SOCKET marks the handle as given back, so the destructor does nothing after an
  // explicit close.
  void close() override {
    if (s_ != INVALID_SOCKET) closesocket(s_);
    s_ = INVALID_SOCKET;
  }

 private:
  SOCKET s_;
  sockaddr_in addr_;
};

class WinNetStack : public NetStack {
 public:
  int startup() override {
    WSADATA data;
    return WSAStartup(MAKEWORD(1, 1), &data);
  }

  std::unique_ptr<NetSocket> open(const std::string& host, int32_t port,
                                  bool& resolveFailed) override {
    resolveFailed = false;
    hostent* h = gethostbyname(host.c_str());
    if (!h || !h->h_addr_list || !h->h_addr_list[0] || h->h_addrtype != AF_INET ||
        h->h_length != int(sizeof(in_addr))) {
      // Set only here: null with false means that the name resolved but no socket could be made.
      resolveFailed = true;
      return nullptr;
    }
    sockaddr_in addr{};
    addr.sin_family = short(h->h_addrtype);
    // Copied because the hostent belongs to Winsock and a later lookup may overwrite it.
    std::memcpy(&addr.sin_addr, h->h_addr_list[0], sizeof(in_addr));
    addr.sin_port = htons(u_short(port));
    SOCKET s = ::socket(h->h_addrtype, SOCK_STREAM, 0);
    if (s == INVALID_SOCKET) return nullptr;
    if (receiveTimeoutMs > 0) {
      DWORD ms = DWORD(receiveTimeoutMs);
      setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
    }
    return std::make_unique<WinSocket>(s, addr);
  }
};

}  // namespace

NetStack& systemNetStack() {
  static WinNetStack stack;
  return stack;
}

}  // namespace zn
