// The TLS layer of the native build: GnuTLS over any NetSocket.
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <gnutls/gnutls.h>
#include <gnutls/x509.h>

#include "net/socket.h"
#include "net/tls.h"

namespace zn {

namespace {

// Puts a TLS session between the caller and a plain socket that the object owns. startTls builds
// it and runs handshake; success there sets ready_, which send and recv demand and which a failed
// transfer, the end of the stream or close clears again. GnuTLS reaches the network through push
// and pull, which get this object as their transport pointer and call plain_. The two also note
// what the plain socket did, and handshake reads those notes after a failure to choose the reason
// it reports.
class GnuTlsSocket : public NetSocket {
 public:
  explicit GnuTlsSocket(std::unique_ptr<NetSocket> plain) : plain_(std::move(plain)) {}
  ~GnuTlsSocket() override {
    // Closing comes first because close_notify needs a live session_, and the session goes before
    // the credentials it refers to. Either pointer is still null when handshake gave up early.
    close();
    if (session_) gnutls_deinit(session_);
    if (cred_) gnutls_certificate_free_credentials(cred_);
  }

  TlsFailure handshake(const std::string& host, const TlsOptions& options) {
    if (gnutls_certificate_allocate_credentials(&cred_) < 0) return TlsFailure::Handshake;
    if (options.systemTrust) gnutls_certificate_set_x509_system_trust(cred_);
    // The file's authorities add to those already loaded. A file that cannot be used ends the
    // attempt before anything is sent.
    if (!options.trustFile.empty() &&
        gnutls_certificate_set_x509_trust_file(cred_, options.trustFile.c_str(),
                                               GNUTLS_X509_FMT_PEM) < 0)
      return TlsFailure::Untrusted;
    if (gnutls_init(&session_, GNUTLS_CLIENT) < 0) return TlsFailure::Handshake;
    // TLS 1.2 at least.
    if (gnutls_priority_set_direct(session_, "NORMAL:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2",
                                   nullptr) < 0 ||
        gnutls_credentials_set(session_, GNUTLS_CRD_CERTIFICATE, cred_) < 0)
      return TlsFailure::Handshake;
    unsigned char addr[16];
    bool literal = inet_pton(AF_INET, host.c_str(), addr) == 1 ||
                   inet_pton(AF_INET6, host.c_str(), addr) == 1;
    // Server name indication carries DNS names only, so an IPv4 or IPv6 literal is left out of the
    // hello. The certificate is checked against host either way.
    if (!literal) gnutls_server_name_set(session_, GNUTLS_NAME_DNS, host.data(), host.size());
    // Makes gnutls_handshake itself check chain and name, so a bad certificate appears below as a
    // failed handshake and ready_ stays false.
    gnutls_session_set_verify_cert(session_, host.c_str(), 0);
    gnutls_transport_set_ptr(session_, this);
    gnutls_transport_set_push_function(session_, push);
    gnutls_transport_set_pull_function(session_, pull);
    int r;
    do {
      r = gnutls_handshake(session_);
    } while (r < 0 && !gnutls_error_is_fatal(r));
    if (r == GNUTLS_E_SUCCESS) {
      ready_ = true;
      return TlsFailure::None;
    }
    // The bytes and flags left by pull are judged before r, because a plain-text greeting or a
    // lost connection also surfaces as some GnuTLS error that says less about the cause.
    if (!looksLikeTls(first_, firstSize_)) return TlsFailure::NotTls;
    if (plainFailed_) return TlsFailure::NoAnswer;
    if (plainClosed_) return TlsFailure::Closed;
    if (r == GNUTLS_E_CERTIFICATE_VERIFICATION_ERROR) {
      // Several bits can be set at once and the first match wins: trust, then dates, then name. A
      // certificate both expired and issued for another host gives Expired.
      unsigned status = gnutls_session_get_verify_cert_status(session_);
      if (status & (GNUTLS_CERT_SIGNER_NOT_FOUND | GNUTLS_CERT_SIGNER_NOT_CA |
                    GNUTLS_CERT_SIGNATURE_FAILURE | GNUTLS_CERT_INSECURE_ALGORITHM |
                    GNUTLS_CERT_REVOKED))
        return TlsFailure::Untrusted;
      if (status & (GNUTLS_CERT_EXPIRED | GNUTLS_CERT_NOT_ACTIVATED)) return TlsFailure::Expired;
      if (status & GNUTLS_CERT_UNEXPECTED_OWNER) return TlsFailure::WrongName;
      return TlsFailure::Untrusted;
    }
    if (r == GNUTLS_E_UNSUPPORTED_VERSION_PACKET || r == GNUTLS_E_NO_CIPHER_SUITES ||
        r == GNUTLS_E_INSUFFICIENT_CREDENTIALS || r == GNUTLS_E_NO_COMMON_KEY_SHARE ||
        r == GNUTLS_E_UNKNOWN_CIPHER_SUITE)
      return TlsFailure::NoProtocol;
    if (r == GNUTLS_E_FATAL_ALERT_RECEIVED) {
      // As a number: a server may send an alert code the enumeration does not name.
      unsigned alert = gnutls_alert_get(session_);
      if (alert == GNUTLS_A_PROTOCOL_VERSION || alert == GNUTLS_A_HANDSHAKE_FAILURE ||
          alert == GNUTLS_A_INSUFFICIENT_SECURITY)
        return TlsFailure::NoProtocol;
    }
    return TlsFailure::Handshake;
  }

  bool connect() override { return plain_->connect(); }

  long send(const void* data, size_t len) override {
    if (!ready_) return -1;
    const char* p = static_cast<const char*>(data);
    size_t done = 0;
    while (done < len) {
      // One call takes at most one record, so 40000 bytes go as 16384, 16384 and 7232 at the usual
      // record limit. A retry must repeat the same arguments, which it does because done has not
      // moved.
      ssize_t n = gnutls_record_send(session_, p + done, len - done);
      if (n == GNUTLS_E_AGAIN || n == GNUTLS_E_INTERRUPTED) continue;
      if (n < 0) {
        ready_ = false;
        return done > 0 ? long(done) : -1;
      }
      done += size_t(n);
    }
    return long(len);
  }

  long recv(void* buffer, size_t len) override {
    if (!ready_) return -1;
    for (;;) {
      ssize_t n = gnutls_record_recv(session_, buffer, len);
      if (n > 0) return long(n);
      if (n == GNUTLS_E_AGAIN || n == GNUTLS_E_INTERRUPTED || n == GNUTLS_E_REHANDSHAKE)
        continue;
      // The end is reported once: a further recv finds ready_ false and returns -1, and close
      // sends no close_notify.
      ready_ = false;
      // The server's close_notify, or a close without one: both end the stream.
      if (n == 0 || (n == GNUTLS_E_PREMATURE_TERMINATION && plainClosed_)) return 0;
      return -1;
    }
  }

  void close() override {
    if (ready_) gnutls_bye(session_, GNUTLS_SHUT_WR);  // close_notify, no wait for the answer
    ready_ = false;
    plain_->close();
  }

 private:
  // A short count is fine, as GnuTLS offers the rest again. EIO is set explicitly because a
  // leftover EAGAIN would look temporary and keep the retry loops turning.
  static ssize_t push(gnutls_transport_ptr_t self, const void* data, size_t len) {
    auto* s = static_cast<GnuTlsSocket*>(self);
    long n = s->plain_->send(data, len);
    if (n < 0) {
      gnutls_transport_set_errno(s->session_, EIO);
      return -1;
    }
    return n;
  }
  static ssize_t pull(gnutls_transport_ptr_t self, void* data, size_t len) {
    auto* s = static_cast<GnuTlsSocket*>(self);
    long n = s->plain_->recv(data, len);
    if (n < 0) {
      s->plainFailed_ = true;
      gnutls_transport_set_errno(s->session_, EIO);
      return -1;
    }
    if (n == 0) s->plainClosed_ = true;
    const auto* p = static_cast<const unsigned char*>(data);
    // Keeps the stream's first two bytes even if they arrive in separate receives; later bytes are
    // not recorded.
    for (long i = 0; i < n && s->firstSize_ < sizeof s->first_; ++i) s->first_[s->firstSize_++] = p[i];
    return n;
  }

  std::unique_ptr<NetSocket> plain_;
  gnutls_certificate_credentials_t cred_ = nullptr;
  gnutls_session_t session_ = nullptr;
  bool ready_ = false;
  bool plainClosed_ = false;
  bool plainFailed_ = false;
  unsigned char first_[2] = {};
  size_t firstSize_ = 0;
};

}  // namespace

std::unique_ptr<NetSocket> startTls(std::unique_ptr<NetSocket> plain, const std::string& host,
                                    const TlsOptions& options, TlsFailure& failure) {
  auto tls = std::make_unique<GnuTlsSocket>(std::move(plain));
  failure = tls->handshake(host, options);
  // Dropping tls here also closes the plain socket, so the caller cannot reuse it after a failure.
  if (failure != TlsFailure::None) return nullptr;
  return tls;
}

}  // namespace zn
