// NNTP over TLS: which ports use it, why a secure connection failed, and the TLS layer
// that wraps a connected plain socket (SChannel in the Win32 build, GnuTLS natively).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace zn {

class NetSocket;

// Ports whose connections begin with the TLS handshake (NNTP over TLS on 563, and 443).
inline bool isSecurePort(int32_t port) { return port == 563 || port == 443; }

enum class TlsFailure {
  None,
  Untrusted,   // the certificate chain does not end at a trusted authority
  WrongName,   // the certificate is for another server name
  Expired,     // a certificate of the chain is expired or not yet valid
  NoProtocol,  // no protocol version or cipher both sides take
  Closed,      // the server closed the connection during the handshake
  NoAnswer,    // receiving failed or timed out during the handshake
  NotTls,      // the server's first bytes are no TLS record (plain NNTP on the port?)
  Handshake,   // any other failure of the handshake
};

// The reason as the log line gives it, without a final full stop.
const char* tlsFailureText(TlsFailure failure);

// The first bytes a TLS server sends: a handshake or alert record of version 3.x. Judges
// as many of the first two bytes as there are.
bool looksLikeTls(const unsigned char* bytes, size_t n);

// NoProtocol when the records in bytes hold a fatal alert that says the two sides share
// no protocol version or cipher (protocol_version, handshake_failure,
// insufficient_security); else None.
TlsFailure failureOfAlerts(const unsigned char* bytes, size_t n);

struct TlsOptions {
  // A PEM file of further trusted authorities beside the system's store (GnuTLS only;
  // the Win32 build trusts the Windows certificate store alone).
  std::string trustFile;
  // Whether the system's store is trusted too (GnuTLS only; off where only trustFile
  // counts, and for fuzzing, where loading the store for every input would dominate).
  bool systemTrust = true;
};

// Runs the client handshake over the connected plain socket and checks the server's
// certificate against host. On success, the secure socket that owns plain; else none,
// with failure set, and nothing but the handshake has gone out.
std::unique_ptr<NetSocket> startTls(std::unique_ptr<NetSocket> plain, const std::string& host,
                                    const TlsOptions& options, TlsFailure& failure);

}  // namespace zn
