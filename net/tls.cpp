/*
 * Words TLS failures for the user and examines raw bytes from the server to find out why a
 * handshake failed. The two byte checks work on whatever part has arrived and keep no state.
 */
#include "net/tls.h"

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

// Only a byte that contradicts TLS gives false, so an empty or very short input still counts as
// TLS.
bool looksLikeTls(const unsigned char* bytes, size_t n) {
  if (n >= 1 && bytes[0] != 0x16 && bytes[0] != 0x15) return false;
  if (n >= 2 && bytes[1] != 0x03) return false;
  return true;
}

TlsFailure failureOfAlerts(const unsigned char* bytes, size_t n) {
  // Records: type, version (2 bytes), length (2 bytes), then the fragment.
  for (size_t at = 0; at + 5 <= n;) {
    size_t len = size_t(bytes[at + 3]) << 8 | bytes[at + 4];
    // The bytes 15 03 01 00 02 02 46 have length 2, level 2 and description 70, which gives
    // NoProtocol.
    if (bytes[at] == 0x15 && len >= 2 && at + 7 <= n && bytes[at + 5] == 2) {
      unsigned description = bytes[at + 6];
      if (description == 70 || description == 40 || description == 71)
        return TlsFailure::NoProtocol;
    }
    // Steps over the five header bytes and the fragment, so even an empty record moves the loop
    // on.
    at += 5 + len;
  }
  return TlsFailure::None;
}

}  // namespace zn
