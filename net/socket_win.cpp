// Windows Sockets 1.1 for the Win32 build.
#include <winsock.h>

#include <climits>
#include <cstring>

#include "net/socket.h"

namespace zn {

namespace {

// SIO_TCP_SET_ACK_FREQUENCY (Windows 8 and later): ACK every n-th segment. Reached
// through ws2_32's WSAIoctl; the rest of the client stays on Windows Sockets 1.1.
constexpr DWORD kSetAckFrequency = 0x98000017;
using WsaIoctlFn = int(WINAPI*)(SOCKET, DWORD, void*, DWORD, void*, DWORD, DWORD*, void*, void*);

// Gives 0 when set, -1 when the function cannot be found, and otherwise the Winsock error.
int setAckFrequencyOne(SOCKET s) {
  // The static is initialized on the first call only, so the lookup happens once, and a failed one
  // is not tried again. The library is never freed, which keeps the pointer valid.
  static WsaIoctlFn ioctl = [] {
    HMODULE ws2 = LoadLibraryA("ws2_32.dll");
    return ws2 ? reinterpret_cast<WsaIoctlFn>(
                     reinterpret_cast<void*>(GetProcAddress(ws2, "WSAIoctl")))
               : nullptr;
  }();
  if (!ioctl) return -1;
  DWORD frequency = 1, returned = 0;
  if (ioctl(s, kSetAckFrequency, &frequency, sizeof frequency, nullptr, 0, &returned, nullptr,
            nullptr) != 0)
    return WSAGetLastError();
  return 0;
}

// Owns the socket handle from construction on. The address is kept with it because opening and
// connecting are separate steps.
class WinSocket : public NetSocket {
 public:
  WinSocket(SOCKET s, const sockaddr_in& addr) : s_(s), addr_(addr) {}
  ~WinSocket() override { close(); }

  bool connect() override {
    return ::connect(s_, reinterpret_cast<const sockaddr*>(&addr_), sizeof addr_) == 0;
  }
  long send(const void* data, size_t len) override {
    // More than an int holds goes out in part, which the caller sees as a short send.
    int n = ::send(s_, static_cast<const char*>(data), len > INT_MAX ? INT_MAX : int(len), 0);
    return n == SOCKET_ERROR ? -1 : long(n);
  }
  long recv(void* buffer, size_t len) override {
    int n = ::recv(s_, static_cast<char*>(buffer), int(len), 0);
    // A result of 0 passes through unchanged and tells the caller that the peer has closed.
    return n == SOCKET_ERROR ? -1 : long(n);
  }
  void close() override {
    if (s_ != INVALID_SOCKET) closesocket(s_);
    // Lets close be called more than once, as happens when the destructor follows an explicit
    // close.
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
    // WSAStartup returns its error code directly, with 0 for success, so the result fits the
    // interface as it is.
    return WSAStartup(MAKEWORD(1, 1), &data);
  }

  std::unique_ptr<NetSocket> open(const std::string& host, int32_t port,
                                  bool& resolveFailed) override {
    resolveFailed = false;
    hostent* h = gethostbyname(host.c_str());
    // The type and length checks protect the copy below, which takes exactly the size of an
    // in_addr.
    if (!h || !h->h_addr_list || !h->h_addr_list[0] || h->h_addrtype != AF_INET ||
        h->h_length != int(sizeof(in_addr))) {
      resolveFailed = true;
      return nullptr;
    }
    sockaddr_in addr{};
    addr.sin_family = short(h->h_addrtype);
    // The hostent belongs to Winsock and a later lookup may overwrite it, so the address is copied
    // out at once.
    std::memcpy(&addr.sin_addr, h->h_addr_list[0], sizeof(in_addr));
    addr.sin_port = htons(u_short(port));
    SOCKET s = ::socket(h->h_addrtype, SOCK_STREAM, 0);
    if (s == INVALID_SOCKET) return nullptr;
    if (receiveTimeoutMs > 0) {
      // Winsock takes this time-out as a DWORD of milliseconds, not as the timeval of BSD sockets.
      // With 0 the option is left unset and a receive can wait for ever.
      DWORD ms = DWORD(receiveTimeoutMs);
      setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
    }
    // A failure here is only recorded; the socket is still returned and works with delayed ACKs.
    if (ackEverySegment) ackSettingError = setAckFrequencyOne(s);
    return std::make_unique<WinSocket>(s, addr);
  }
};

}  // namespace

NetStack& systemNetStack() {
  static WinNetStack stack;
  return stack;
}

}  // namespace zn
