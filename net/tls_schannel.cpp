// The TLS layer of the Win32 build: SChannel through SSPI over any NetSocket. The server's
// certificate is checked by hand against the Windows certificate store and the server name.
#define SECURITY_WIN32
#include <windows.h>
#include <schannel.h>
#include <security.h>
#include <sspi.h>
#include <wincrypt.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "net/socket.h"
#include "net/tls.h"

namespace zn {

namespace {

// Runs a TLS client on SChannel, which never touches the network itself: it turns input buffers
// into output buffers, and the code here moves the bytes through the plain socket. A connection
// first acquires credentials, then exchanges handshake messages, then has its certificate checked,
// and only then sets ready_, without which nothing is encrypted or decrypted. Received bytes
// gather in in_ during the handshake and afterwards alike, so whatever arrives behind the last
// handshake message is the first input of recv. Decrypted text waits in clear_ until the caller
// has taken it.
constexpr size_t kReceiveChunk = 16 * 1024 + 512;  // one whole record and its overhead
// Shared by the handshake and the closing call. ISC_REQ_ALLOCATE_MEMORY makes SChannel allocate
// each output token, which is why both places release it with FreeContextBuffer.
constexpr ULONG kContextFlags = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT |
                                ISC_REQ_CONFIDENTIALITY | ISC_REQ_EXTENDED_ERROR |
                                ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM |
                                ISC_REQ_MANUAL_CRED_VALIDATION;

// The length of -1 makes both calls count the terminating null, which the resize drops again:
// "news" measures 5 and ends as 4 characters. A failed conversion gives an empty string.
std::wstring wide(const std::string& s) {
  int n = MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, nullptr, 0);
  std::wstring w(n > 0 ? size_t(n) : 1, L'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, &w[0], n);
  w.resize(w.size() - 1);
  return w;
}

// The chain of cert checked for a server named host.
TlsFailure checkCertificate(PCCERT_CONTEXT cert, const std::string& host) {
  // Asks for a chain whose certificates may be used for server authentication.
  CERT_CHAIN_PARA chainPara{};
  chainPara.cbSize = sizeof chainPara;
  LPSTR usage = const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH);
  chainPara.RequestedUsage.dwType = USAGE_MATCH_TYPE_OR;
  chainPara.RequestedUsage.Usage.cUsageIdentifier = 1;
  chainPara.RequestedUsage.Usage.rgpszUsageIdentifier = &usage;
  PCCERT_CHAIN_CONTEXT chain = nullptr;
  // The certificate's own store is passed along because it holds the intermediates the server
  // sent, which the Windows store may lack.
  if (!CertGetCertificateChain(nullptr, cert, nullptr, cert->hCertStore, &chainPara, 0, nullptr,
                               &chain) ||
      !chain)
    return TlsFailure::Untrusted;
  std::wstring name = wide(host);
  SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
  ssl.cbSize = sizeof ssl;
  ssl.dwAuthType = AUTHTYPE_SERVER;
  ssl.pwszServerName = &name[0];
  CERT_CHAIN_POLICY_PARA policy{};
  policy.cbSize = sizeof policy;
  policy.pvExtraPolicyPara = &ssl;
  CERT_CHAIN_POLICY_STATUS status{};
  status.cbSize = sizeof status;
  // The return value only says whether the check could be run; its verdict is in status.dwError.
  // Both are looked at below.
  BOOL checked = CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &status);
  // The chain's own verdict too: a policy check can pass a chain that ends short of a
  // trusted root. Revocation that could not be checked is no reason to refuse.
  DWORD chainErrors = chain->TrustStatus.dwErrorStatus &
                      ~DWORD(CERT_TRUST_REVOCATION_STATUS_UNKNOWN |
                             CERT_TRUST_IS_OFFLINE_REVOCATION);
  // The error bits were copied out above, so the chain can go before the returns that follow.
  CertFreeCertificateChain(chain);
  // Trust comes before dates, and dates before the policy's verdict on the name. An expired
  // certificate from an unknown root is therefore Untrusted, and an expired one for another host
  // is Expired.
  if (chainErrors & (CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN |
                     CERT_TRUST_IS_NOT_SIGNATURE_VALID | CERT_TRUST_IS_REVOKED |
                     CERT_TRUST_IS_CYCLIC))
    return TlsFailure::Untrusted;
  if (chainErrors & CERT_TRUST_IS_NOT_TIME_VALID) return TlsFailure::Expired;
  if (!checked) return TlsFailure::Untrusted;
  switch (LONG(status.dwError)) {
    case 0: break;
    case LONG(CERT_E_EXPIRED):
    case LONG(CERT_E_VALIDITYPERIODNESTING): return TlsFailure::Expired;
    case LONG(CERT_E_CN_NO_MATCH): return TlsFailure::WrongName;
    default: return TlsFailure::Untrusted;
  }
  // Bits not named above, such as a certificate not valid for the requested usage, still refuse
  // the server even if the policy passed.
  return chainErrors ? TlsFailure::Untrusted : TlsFailure::None;
}

// The order of calls is handshake once, then send and recv, then close. The object owns the plain
// socket and both security handles.
class SchannelSocket : public NetSocket {
 public:
  explicit SchannelSocket(std::unique_ptr<NetSocket> plain) : plain_(std::move(plain)) {
    // Marks both handles as unset, so that the destructor releases only what was really acquired.
    SecInvalidateHandle(&cred_);
    SecInvalidateHandle(&context_);
  }
  ~SchannelSocket() override {
    // close may still need the context and the credentials to build close_notify, so they are
    // released after it.
    close();
    if (SecIsValidHandle(&context_)) DeleteSecurityContext(&context_);
    if (SecIsValidHandle(&cred_)) FreeCredentialsHandle(&cred_);
  }

  TlsFailure handshake(const std::string& host) {
    // Without credentials for TLS 1.2 there is no version to offer, hence this reason.
    if (!acquireCredentials()) return TlsFailure::NoProtocol;
    TlsFailure failure = exchangeHandshake(host);
    if (failure == TlsFailure::None) failure = checkPeer(host);
    // Set last: until the certificate has passed and sizes_ is filled, send and recv refuse to
    // work.
    if (failure == TlsFailure::None) ready_ = true;
    return failure;
  }

  bool connect() override { return plain_->connect(); }

  long send(const void* data, size_t len) override {
    if (!ready_) return -1;
    const char* p = static_cast<const char*>(data);
    size_t done = 0;
    std::string record;
    while (done < len) {
      size_t n = std::min<size_t>(len - done, sizes_.cbMaximumMessage);
      // Header, text and trailer lie side by side in one string because EncryptMessage works in
      // place. With a maximum message of 16384, 40000 bytes become records of 16384, 16384 and
      // 7232.
      record.assign(sizes_.cbHeader + n + sizes_.cbTrailer, '\0');
      std::memcpy(&record[sizes_.cbHeader], p + done, n);
      SecBuffer bufs[4] = {
          {sizes_.cbHeader, SECBUFFER_STREAM_HEADER, &record[0]},
          {ULONG(n), SECBUFFER_DATA, &record[sizes_.cbHeader]},
          {sizes_.cbTrailer, SECBUFFER_STREAM_TRAILER, &record[sizes_.cbHeader + n]},
          {0, SECBUFFER_EMPTY, nullptr}};
      SecBufferDesc desc{SECBUFFER_VERSION, 4, bufs};
      // The sizes are read back from the buffers, since the trailer can come out shorter than the
      // room reserved for it.
      if (EncryptMessage(&context_, 0, &desc, 0) != SEC_E_OK ||
          !sendRaw(record.data(), bufs[0].cbBuffer + bufs[1].cbBuffer + bufs[2].cbBuffer)) {
        // A record may have gone out in part, so the stream cannot be continued. The caller gets
        // the bytes of the complete records before it, or -1 if there were none.
        ready_ = false;
        return done > 0 ? long(done) : -1;
      }
      done += n;
    }
    return long(len);
  }

  long recv(void* buffer, size_t len) override {
    // Comes before the ready_ test, so text already decrypted can still be read after a failed
    // send or a close.
    if (clearAt_ < clear_.size()) return takeClear(buffer, len);
    if (!ready_) return -1;
    for (;;) {
      // Bytes left from the handshake or the previous record are tried before receiving. Waiting
      // first could block although a whole record is already here.
      if (!in_.empty()) {
        SecBuffer bufs[4] = {{ULONG(in_.size()), SECBUFFER_DATA, &in_[0]},
                             {0, SECBUFFER_EMPTY, nullptr},
                             {0, SECBUFFER_EMPTY, nullptr},
                             {0, SECBUFFER_EMPTY, nullptr}};
        SecBufferDesc desc{SECBUFFER_VERSION, 4, bufs};
        // Decrypts one record in place. The buffers then point into in_, so text and remainder are
        // copied out before in_ is replaced.
        SECURITY_STATUS st = DecryptMessage(&context_, &desc, 0, nullptr);
        if (st == SEC_E_OK) {
          clear_.clear();
          clearAt_ = 0;
          std::string extra;
          for (const SecBuffer& b : bufs) {
            if (b.BufferType == SECBUFFER_DATA && b.pvBuffer)
              clear_.append(static_cast<const char*>(b.pvBuffer), b.cbBuffer);
            if (b.BufferType == SECBUFFER_EXTRA && b.pvBuffer)
              extra.assign(static_cast<const char*>(b.pvBuffer), b.cbBuffer);
          }
          in_.swap(extra);
          if (!clear_.empty()) return takeClear(buffer, len);
          continue;  // an empty record
        }
        if (st == SEC_I_CONTEXT_EXPIRED) {  // the server's close_notify
          ready_ = false;
          return 0;
        }
        // An incomplete record leaves in_ as it is and falls through to receive more. Other
        // statuses, a request to renegotiate among them, end the connection.
        if (st != SEC_E_INCOMPLETE_MESSAGE) {
          ready_ = false;
          return -1;
        }
      }
      long got = receiveMore();
      if (got <= 0) {
        ready_ = false;
        return got;
      }
    }
  }

  void close() override {
    if (ready_) {
      // close_notify, without waiting for the server's.
      ready_ = false;
      // The shutdown token only changes the context's state; the InitializeSecurityContextA call
      // after it produces the close_notify bytes. If either fails, the plain socket is closed all
      // the same.
      DWORD type = SCHANNEL_SHUTDOWN;
      SecBuffer token{sizeof type, SECBUFFER_TOKEN, &type};
      SecBufferDesc desc{SECBUFFER_VERSION, 1, &token};
      if (ApplyControlToken(&context_, &desc) == SEC_E_OK) {
        SecBuffer outBuf{0, SECBUFFER_TOKEN, nullptr};
        SecBufferDesc outDesc{SECBUFFER_VERSION, 1, &outBuf};
        ULONG attrs = 0;
        TimeStamp expiry;
        SECURITY_STATUS st = InitializeSecurityContextA(&cred_, &context_, nullptr, kContextFlags,
                                                        0, 0, nullptr, 0, &context_, &outDesc,
                                                        &attrs, &expiry);
        if (outBuf.pvBuffer) {
          if (st == SEC_E_OK && outBuf.cbBuffer > 0) sendRaw(outBuf.pvBuffer, outBuf.cbBuffer);
          FreeContextBuffer(outBuf.pvBuffer);
        }
      }
    }
    plain_->close();
  }

 private:
  // TLS 1.2, the server's certificate checked here rather than by the system.
  bool acquireCredentials() {
    SCHANNEL_CRED cred{};
    cred.dwVersion = SCHANNEL_CRED_VERSION;
    cred.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT;
    // Manual validation means SChannel accepts whatever certificate it is shown, so checkPeer must
    // run before any data flows. The other flag keeps it from choosing a client certificate by
    // itself.
    cred.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
    TimeStamp expiry;
    if (AcquireCredentialsHandleA(nullptr, const_cast<LPSTR>(UNISP_NAME_A),
                                  SECPKG_CRED_OUTBOUND, nullptr, &cred, nullptr, nullptr, &cred_,
                                  &expiry) != SEC_E_OK) {
      SecInvalidateHandle(&cred_);
      return false;
    }
    return true;
  }

  // The handshake's messages both ways, up to its end.
  TlsFailure exchangeHandshake(const std::string& host) {
    // A copy, because the security call takes a pointer to non-const characters.
    std::string target = host;
    bool first = true;
    // The client speaks first, so the first round goes without input and yields the hello.
    bool needData = false;
    for (;;) {
      if (needData) {
        TlsFailure f = receiveRaw();
        if (f != TlsFailure::None) return f;
        if (!looksLikeTls(reinterpret_cast<const unsigned char*>(in_.data()),
                          std::min<size_t>(in_.size(), 2)))
          return TlsFailure::NotTls;
      }
      bool sent = true;
      SECURITY_STATUS st = handshakeStep(target, first, sent);
      first = false;
      if (st == SEC_E_INCOMPLETE_MESSAGE) {
        // The step left in_ untouched, and the next receive appends to the partial message.
        needData = true;
        continue;
      }
      if (!sent) return TlsFailure::Closed;
      if (st == SEC_E_OK) return TlsFailure::None;
      if (st == SEC_I_CONTINUE_NEEDED) {
        // Bytes left over from this step may already be the next message, so receiving waits until
        // they are used up.
        needData = in_.empty();
        continue;
      }
      if (st == SEC_I_INCOMPLETE_CREDENTIALS) {
        needData = false;  // no client certificate: the same input once more
        continue;
      }
      // A failed step does not remove its input, so an alert from the server is still in in_ to be
      // examined.
      if (st == SEC_E_ALGORITHM_MISMATCH || st == SEC_E_UNSUPPORTED_FUNCTION ||
          failureOfAlerts(reinterpret_cast<const unsigned char*>(in_.data()), in_.size()) ==
              TlsFailure::NoProtocol)
        return TlsFailure::NoProtocol;
      return TlsFailure::Handshake;
    }
  }

  // One call of the security package on what in_ holds: its answer sent (sent false when
  // that failed), the input it used taken from in_.
  SECURITY_STATUS handshakeStep(std::string& target, bool first, bool& sent) {
    SecBuffer inBufs[2];
    inBufs[0].BufferType = SECBUFFER_TOKEN;
    inBufs[0].pvBuffer = in_.empty() ? nullptr : &in_[0];
    inBufs[0].cbBuffer = ULONG(in_.size());
    // The spare buffer is where SChannel reports how many input bytes it did not use.
    inBufs[1].BufferType = SECBUFFER_EMPTY;
    inBufs[1].pvBuffer = nullptr;
    inBufs[1].cbBuffer = 0;
    SecBufferDesc inDesc{SECBUFFER_VERSION, 2, inBufs};
    SecBuffer outBuf{0, SECBUFFER_TOKEN, nullptr};
    SecBufferDesc outDesc{SECBUFFER_VERSION, 1, &outBuf};
    ULONG attrs = 0;
    TimeStamp expiry;
    // The first call has no context yet and creates it in context_; later calls pass that context
    // back in together with the input.
    SECURITY_STATUS st = InitializeSecurityContextA(
        &cred_, first ? nullptr : &context_, &target[0], kContextFlags, 0, 0,
        first ? nullptr : &inDesc, 0, &context_, &outDesc, &attrs, &expiry);
    if (st == SEC_E_INCOMPLETE_MESSAGE) return st;
    if (outBuf.pvBuffer) {
      if (outBuf.cbBuffer > 0 && (st == SEC_E_OK || st == SEC_I_CONTINUE_NEEDED))
        sent = sendRaw(outBuf.pvBuffer, outBuf.cbBuffer);
      FreeContextBuffer(outBuf.pvBuffer);
    }
    if (sent && (st == SEC_E_OK || st == SEC_I_CONTINUE_NEEDED ||
                 st == SEC_I_INCOMPLETE_CREDENTIALS)) {
      // Bytes behind the handshake records stay: the server's greeting can come with
      // its Finished message.
      if (inBufs[1].BufferType == SECBUFFER_EXTRA && inBufs[1].cbBuffer > 0 &&
          inBufs[1].cbBuffer <= in_.size())
        in_.erase(0, in_.size() - inBufs[1].cbBuffer);
      else if (st != SEC_I_INCOMPLETE_CREDENTIALS)
        in_.clear();
    }
    return st;
  }

  // The server's certificate for host, and the record sizes.
  TlsFailure checkPeer(const std::string& host) {
    PCCERT_CONTEXT cert = nullptr;
    if (QueryContextAttributesA(&context_, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &cert) != SEC_E_OK ||
        !cert)
      return TlsFailure::Untrusted;
    TlsFailure checked = checkCertificate(cert, host);
    CertFreeCertificateContext(cert);
    if (checked != TlsFailure::None) return checked;
    // Record sizes depend on the negotiated cipher, so they can be asked for only after the
    // exchange.
    if (QueryContextAttributesA(&context_, SECPKG_ATTR_STREAM_SIZES, &sizes_) != SEC_E_OK)
      return TlsFailure::Handshake;
    return TlsFailure::None;
  }

  long takeClear(void* buffer, size_t len) {
    // Hands out at most len bytes and remembers the place: 1000 decrypted bytes read with a
    // 400-byte buffer come as 400, 400 and 200.
    size_t n = std::min(len, clear_.size() - clearAt_);
    std::memcpy(buffer, clear_.data() + clearAt_, n);
    clearAt_ += n;
    return long(n);
  }
  // One receive appended to in_: > 0 bytes, 0 closed, < 0 error or time-out.
  long receiveMore() {
    size_t old = in_.size();
    in_.resize(old + kReceiveChunk);
    long got = plain_->recv(&in_[old], kReceiveChunk);
    // Trims the room just added to what really arrived. On a close or an error, in_ is back at its
    // old content.
    in_.resize(old + size_t(got > 0 ? got : 0));
    return got;
  }
  TlsFailure receiveRaw() {
    long got = receiveMore();
    if (got == 0) return TlsFailure::Closed;
    if (got < 0) return TlsFailure::NoAnswer;
    return TlsFailure::None;
  }
  bool sendRaw(const void* data, size_t len) {
    const char* p = static_cast<const char*>(data);
    while (len > 0) {
      long n = plain_->send(p, len);
      // A plain send may take only part of the bytes, so the loop goes on with the rest. Zero
      // counts as failure, or the loop could turn forever.
      if (n <= 0) return false;
      p += n;
      len -= size_t(n);
    }
    return true;
  }

  std::unique_ptr<NetSocket> plain_;
  CredHandle cred_;
  CtxtHandle context_;
  // Filled by checkPeer and meaningful only once ready_ has been set.
  SecPkgContext_StreamSizes sizes_{};
  bool ready_ = false;
  std::string in_;     // received and not yet decrypted
  std::string clear_;  // decrypted, from clearAt_ on not yet taken
  size_t clearAt_ = 0;
};

}  // namespace

std::unique_ptr<NetSocket> startTls(std::unique_ptr<NetSocket> plain, const std::string& host,
                                    const TlsOptions&, TlsFailure& failure) {
  auto tls = std::make_unique<SchannelSocket>(std::move(plain));
  failure = tls->handshake(host);
  // Destroying tls closes the plain socket too. As ready_ was never set, no close_notify is sent.
  if (failure != TlsFailure::None) return nullptr;
  return tls;
}

}  // namespace zn
