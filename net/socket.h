// The byte-stream seam of the news client: Winsock 1.1 in the Win32 build, BSD sockets
// natively, scripted streams in tests.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "net/tls.h"

namespace zn {

class NetSocket {
 public:
  virtual ~NetSocket() = default;
  virtual bool connect() = 0;  // to the address it was created for
  // One send of len bytes: the number of bytes sent (fewer than len when only part went
  // out), or < 0 on error.
  virtual long send(const void* data, size_t len) = 0;
  // > 0 bytes received; 0 peer closed; < 0 error or time-out.
  virtual long recv(void* buffer, size_t len) = 0;
  virtual void close() = 0;
};

class NetStack {
 public:
  virtual ~NetStack() = default;
  // Starts the socket library asking for version 1.1; 0 on success.
  virtual int startup() = 0;
  // Resolves host and prepares a socket for its first address and port: an empty
  // pointer with resolveFailed set when the name does not resolve, or with
  // resolveFailed clear when the socket could not be created.
  virtual std::unique_ptr<NetSocket> open(const std::string& host, int32_t port,
                                          bool& resolveFailed) = 0;
  // Wraps the connected socket plain in TLS for host (startTls with this stack's tls
  // options); none, with failure set, when the handshake or the certificate check failed.
  virtual std::unique_ptr<NetSocket> secure(std::unique_ptr<NetSocket> plain,
                                            const std::string& host, TlsFailure& failure) {
    return startTls(std::move(plain), host, tls, failure);
  }
  TlsOptions tls;
  // Milliseconds a receive waits before it counts as a lost connection; 0 waits for ever.
  int receiveTimeoutMs = 60000;
  // The socket library has been started (once per process for the system stack; it is
  // never shut down).
  std::atomic<bool> libraryStarted{false};
  // Acknowledge every segment at once instead of delaying the ACK: a server that writes
  // a status line and its text block in two writes with Nagle on (INN) otherwise waits
  // for the delayed ACK on every multi-line reply. Changes no byte of the dialogue; where
  // the system refuses it, the connection goes on with delayed ACKs.
  bool ackEverySegment = true;
  // Outcome of the last attempt to switch delayed ACKs off: 0 done, else the error.
  int ackSettingError = 0;
};

// Winsock in the Win32 build, BSD sockets elsewhere.
NetStack& systemNetStack();

}  // namespace zn
