// BSD sockets for the native build.
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "net/socket.h"

namespace zn {

namespace {

// Owns the descriptor from construction on and closes it in the destructor at the latest.
class PosixSocket : public NetSocket {
 public:
  PosixSocket(int fd, const sockaddr_in& addr, bool quickAck)
      : fd_(fd), addr_(addr), quickAck_(quickAck) {}
  ~PosixSocket() override { close(); }

  bool connect() override {
    return ::connect(fd_, reinterpret_cast<const sockaddr*>(&addr_), sizeof addr_) == 0;
  }
  long send(const void* data, size_t len) override {
    ssize_t n;
    // A signal can interrupt the call before anything is sent; that is no error of the connection,
    // so the send is repeated.
    do {
      // MSG_NOSIGNAL makes a send to a closed connection return an error; otherwise SIGPIPE would
      // by default end the process.
      n = ::send(fd_, data, len, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    if (quickAck_) setQuickAck();
    return long(n);
  }
  long recv(void* buffer, size_t len) override {
    for (;;) {
      ssize_t n = ::recv(fd_, buffer, len, 0);
      if (n < 0 && errno == EINTR) continue;
      // Skipped when the peer has closed or the call failed, since no data has arrived to
      // acknowledge.
      if (quickAck_ && n > 0) setQuickAck();
      return long(n);
    }
  }
  void close() override {
    if (fd_ >= 0) ::close(fd_);
    // Marks the socket as closed, so that the destructor does not close the same number again
    // after it may have been given to another file.
    fd_ = -1;
  }

 private:
  // Linux leaves quick-ACK mode by itself again: the flag is set after every call.
  void setQuickAck() {
#ifdef TCP_QUICKACK
    int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
#endif
  }
  int fd_;
  sockaddr_in addr_;
  bool quickAck_;
};

class PosixNetStack : public NetStack {
 public:
  int startup() override { return 0; }

  std::unique_ptr<NetSocket> open(const std::string& host, int32_t port,
                                  bool& resolveFailed) override {
    resolveFailed = false;
    addrinfo hints{};
    hints.ai_family = AF_INET;  // what the Win32 build's host lookup gives
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // No service is passed, so the addresses found carry no port; it is filled in below in network
    // byte order.
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) {
      resolveFailed = true;
      return nullptr;
    }
    sockaddr_in addr{};
    std::memcpy(&addr, found->ai_addr, sizeof addr);
    freeaddrinfo(found);
    addr.sin_port = htons(uint16_t(port));
    int fd = ::socket(addr.sin_family, SOCK_STREAM, 0);
    // resolveFailed is still false here, which tells the caller that the name was found but no
    // socket could be made.
    if (fd < 0) return nullptr;
    if (receiveTimeoutMs > 0) {
      timeval tv{};
      tv.tv_sec = receiveTimeoutMs / 1000;
      // The rest below a second is turned into microseconds: 1500 ms gives 1 s and 500000 µs.
      tv.tv_usec = (receiveTimeoutMs % 1000) * 1000;
      setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    #ifndef TCP_QUICKACK
    // Without this option the wish cannot be met; the error is only recorded and the socket is
    // used with delayed ACKs.
    if (ackEverySegment) ackSettingError = ENOPROTOOPT;
#endif
    return std::make_unique<PosixSocket>(fd, addr, ackEverySegment);
  }
};

}  // namespace

NetStack& systemNetStack() {
  static PosixNetStack stack;
  return stack;
}

}  // namespace zn
