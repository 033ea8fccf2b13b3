/*
 * Turns a TLS failure reason into wording for people, and judges from the opening bytes of a
 * stream whether they can begin a TLS record. The two functions share no state.
 */
#include "nntp/tls.h"

namespace zn {

const char* tlsFailureText(TlsFailure failure) {
  switch (failure) {
    case TlsFailure::None: return "no error";
    case TlsFailure::Untrusted: return "the certificate is not trusted";
    case TlsFailure::WrongName: return "the certificate is issued for another name";
    case TlsFailure::Expired: return "the certificate is expired or not yet valid";
    case TlsFailure::NoProtocol: return "no common protocol";
    case TlsFailure::Closed: return "the server closed the connection";
    case TlsFailure::NoAnswer: return "the server did not answer";
    case TlsFailure::NotTls: return "the server does not speak TLS on this port";
    case TlsFailure::Handshake: return "the handshake failed";
  }
  return "the handshake failed";
}

// Tests only the bytes at hand, so n of 0 gives true. Plain text starting "200" fails at its first
// byte, 0x32.
bool looksLikeTls(const unsigned char* bytes, size_t n) {
  if (n >= 1 && bytes[0] != 0x16 && bytes[0] != 0x15) return false;
  if (n >= 2 && bytes[1] != 0x03) return false;
  return true;
}

}  // namespace zn
