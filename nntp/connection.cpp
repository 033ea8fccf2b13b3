#include "nntp/connection.h"

#include <algorithm>

#include "net/socket.h"
#include "nntp/reply.h"

namespace zn {

namespace {
constexpr int kGreetingDelayMs = 250;
}  // namespace

NntpConnection::NntpConnection(NetStack& net, NntpEvents& events, Clock& clock)
    : net_(net), events_(events), clock_(clock) {}

NntpConnection::~NntpConnection() {
  if (socket_) socket_->close();
}

void NntpConnection::useServer(const std::string& host, int32_t port,
                               const std::optional<NntpLogin>& login) {
  if (currentServer_ && *currentServer_ == host) return;
  bool hadServer = currentServer_.has_value();
  currentServer_ = host;
  currentPort_ = port;
  currentLogin_ = login;
  if (hadServer) close();
  connect(host, port, login);
}

bool NntpConnection::connect(const std::string& host, int32_t port,
                             const std::optional<NntpLogin>& login) {
  close();  // afterwards connected tells this call's outcome alone
  streamFailed_ = false;
  host_ = host;
  if (host.empty()) {
    events_.report(NntpEvent::NoServer, host);
    return false;
  }
  if (!net_.libraryStarted) {
    if (net_.startup() != 0) {
      events_.report(NntpEvent::SocketLibrary, host);
      return false;
    }
    net_.libraryStarted = true;
  }
  bool resolveFailed = false;
  std::unique_ptr<NetSocket> sock = net_.open(host, port, resolveFailed);
  if (!sock) {
    events_.report(resolveFailed ? NntpEvent::Resolve : NntpEvent::Socket, host);
    return false;
  }
  if (!sock->connect()) {
    events_.report(NntpEvent::Connect, host);
    sock->close();
    return false;
  }
  if (isSecurePort(port)) {
    // The handshake and the certificate check come before any byte of the dialogue; a
    // failure ends the attempt, never a fall-back to plain text.
    TlsFailure failure = TlsFailure::None;
    sock = net_.secure(std::move(sock), host, failure);
    if (!sock) {
      events_.report(secureEvent(failure), host);
      return false;
    }
  }
  socket_ = std::move(sock);
  connected_ = true;
  clock_.sleepMs(kGreetingDelayMs);
  std::optional<std::string> greeting = readReplyLine();
  if (!greeting) {
    close();
    events_.report(NntpEvent::NoGreeting, host);
    return false;
  }
  if (!replyCodeIs(*greeting, "200") && !replyCodeIs(*greeting, "201")) {
    events_.report(replyCodeIs(*greeting, "502") ? NntpEvent::NotAuthorized
                                                 : NntpEvent::GreetingRefused,
                   host);
    close();
    return false;
  }
  return !login || this->login(login->userName, login->password);
}

void NntpConnection::close() {
  // What the old connection still had on its way belongs to no reply of a new one.
  inbox_.clear();
  inboxAt_ = 0;
  if (!connected_) return;
  connected_ = false;
  if (socket_) {
    socket_->close();
    socket_.reset();
  }
}

const char* commandErrorText(CommandError error) {
  switch (error) {
    case CommandError::None: return "no error";
    case CommandError::NotConnected: return "not connected";
    case CommandError::LineBreak: return "the command holds a line break";
    case CommandError::SendFailed: return "the command was not sent whole";
    case CommandError::NoReply: return "no reply";
  }
  return "unknown error";
}

bool NntpConnection::sendAll(const std::string& bytes) {
  long sent = socket_->send(bytes.data(), bytes.size());
  if (sent >= 0 && size_t(sent) == bytes.size()) return true;
  // Part of it may be on its way: the dialogue is out of step from here on.
  lastError_ = CommandError::SendFailed;
  streamFailed_ = true;
  return false;
}

std::optional<std::string> NntpConnection::command(const std::string& line) {
  lastError_ = CommandError::None;
  // A value from the configuration file could otherwise smuggle in a command of its own.
  if (line.find_first_of("\r\n") != std::string::npos) {
    lastError_ = CommandError::LineBreak;
    return std::nullopt;
  }
  if (!socket_) {
    lastError_ = CommandError::NotConnected;
    return std::nullopt;
  }
  if (!sendAll(line + "\r\n")) return std::nullopt;
  std::optional<std::string> reply = readReplyLine();
  if (!reply) lastError_ = CommandError::NoReply;
  return reply;
}

std::optional<std::string> NntpConnection::readReplyLine() {
  if (!socket_) return std::nullopt;
  // Taken from the inbox through the line feed; what follows stays there for the text
  // block or the reply that it begins.
  std::string line;
  for (;;) {
    if (inboxSize() == 0 && !refillInbox()) return std::nullopt;
    size_t lf = inbox_.find('\n', inboxAt_);
    size_t end = lf == std::string::npos ? inbox_.size() : lf + 1;
    size_t n = std::min(end - inboxAt_, kMaxReplyLine - line.size());
    line.append(inbox_, inboxAt_, n);
    inboxAt_ += n;
    if (line.back() == '\n') return line;
    if (line.size() >= kMaxReplyLine) return std::nullopt;
  }
}

bool NntpConnection::login(const std::string& userName, const std::string& password) {
  std::optional<std::string> reply = command("AUTHINFO USER " + userName);
  if (!reply) return false;
  if (replyCodeIs(*reply, "381")) {
    reply = command("AUTHINFO PASS " + password);
    if (!reply) return false;
    if (replyCodeIs(*reply, "281")) return true;
  }
  events_.report(NntpEvent::LoginRefused, host_);
  return false;
}

PostResult NntpConnection::post(const std::string& article, const std::function<bool()>& stop) {
  std::optional<std::string> reply = command("POST");
  if (!reply)
    return lastError_ == CommandError::SendFailed ? PostResult::SendFailed : PostResult::NoReply;
  if (!replyCodeIs(*reply, "340")) return PostResult::Refused;
  if (stop && stop()) return PostResult::Stopped;
  if (!sendAll(article)) return PostResult::SendFailed;
  reply = readReplyLine();
  if (!reply) {
    lastError_ = CommandError::NoReply;
    return PostResult::NoReply;
  }
  if (replyCodeIs(*reply, "240")) return PostResult::Accepted;
  if (duplicateArticleReply(*reply)) return PostResult::Duplicate;
  if (replyCodeIs(*reply, "441")) return PostResult::BadHeader;
  return PostResult::OtherCode;
}

bool NntpConnection::refillInbox() {
  inbox_.resize(kReceiveChunk);
  inboxAt_ = 0;
  long got = socket_->recv(&inbox_[0], inbox_.size());
  inbox_.resize(got > 0 ? size_t(got) : 0);
  if (got <= 0) streamFailed_ = true;
  return got > 0;
}

namespace {

// Where the text block that begins at buf's start ends (just past its terminating line),
// looking only at what the bytes from `from` on can have completed; npos while it goes on.
size_t blockEnd(const std::string& buf, size_t from) {
  if (buf.compare(0, 3, ".\r\n") == 0) return 3;  // an empty block
  size_t at = buf.find("\r\n.\r\n", from >= 4 ? from - 4 : 0);
  return at == std::string::npos ? at : at + 5;
}

}  // namespace

bool NntpConnection::takeBlock(std::string& buf, size_t want) {
  if (!socket_ || want == 0) return false;
  size_t old = buf.size();
  if (inboxSize() > 0) {
    size_t n = std::min(want, inboxSize());
    buf.append(inbox_, inboxAt_, n);
    inboxAt_ += n;
  } else {
    // Straight into the caller's text: a large body is not copied twice.
    buf.resize(old + want);
    long got = socket_->recv(&buf[old], want);
    if (got <= 0) {
      streamFailed_ = true;
      buf.resize(old);
      return false;
    }
    buf.resize(old + size_t(got));
  }
  size_t end = blockEnd(buf, old);
  if (end != std::string::npos && end < buf.size()) {
    // Bytes behind the terminating line belong to the next reply: back into the inbox.
    inbox_.replace(0, inboxAt_, buf, end, std::string::npos);
    inboxAt_ = 0;
    buf.resize(end);
  }
  return true;
}

}  // namespace zn
