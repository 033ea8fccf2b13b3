// One connection to a news server at a time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "lib/base/system.h"
#include "nntp/body_filter.h"
#include "nntp/events.h"

namespace zn {

class NetStack;
class NetSocket;

struct NntpLogin {
  std::string userName;
  std::string password;
};

// Outcome of selecting a newsgroup.
struct GroupSelection {
  static constexpr int kSelected = 1;
  static constexpr int kFailed = 0;
  static constexpr int kNoNewArticles = -1;
  static constexpr int kAuthRequired = -2;

  int result = kFailed;
  std::string lastNumber;   // the last article number GROUP reported, with kSelected
  std::string startNumber;  // the newest article that exists, where the walk starts
};

// Why the last command gave no reply.
enum class CommandError {
  None,
  NotConnected,  // no connection to send it on
  LineBreak,     // the command held a CR or LF: nothing was sent
  SendFailed,    // not every byte of it went out
  NoReply,       // receiving failed, the server closed, or the reply line was too long
};
const char* commandErrorText(CommandError error);

// Outcome of posting one article.
enum class PostResult {
  Accepted,    // 240
  Duplicate,   // 441 saying the server has the article's Message-ID already
  BadHeader,   // any other 441
  OtherCode,   // any other reply to the article
  Refused,     // POST was not answered with 340; the article was not sent
  NoReply,     // to POST or to the article
  SendFailed,  // POST or the article did not go out whole; the dialogue is out of step
  Stopped,     // stop() said so after the 340; the article was not sent
};

class NntpConnection {
 public:
  // events hears of every failure to connect or log in.
  NntpConnection(NetStack& net, NntpEvents& events, Clock& clock = systemClock());
  ~NntpConnection();
  NntpConnection(const NntpConnection&) = delete;
  NntpConnection& operator=(const NntpConnection&) = delete;

  // --- connection and command exchange (connection.cpp)
  void useServer(const std::string& host, int32_t port, const std::optional<NntpLogin>& login);
  // True when the connection is open and greeted, and with a login, logged in. After a
  // failed login the connection stays open (the server may still serve without one).
  bool connect(const std::string& host, int32_t port, const std::optional<NntpLogin>& login);
  void close();
  bool connected() const { return connected_; }

  const std::optional<std::string>& currentServer() const { return currentServer_; }
  int32_t currentPort() const { return currentPort_; }
  const std::optional<NntpLogin>& currentLogin() const { return currentLogin_; }

  // Sends line and CR LF in one send and gives the reply line with its CR LF. None when
  // the line holds a CR or LF (nothing is sent), when not every byte went out, or when
  // no reply came; lastError() tells which.
  std::optional<std::string> command(const std::string& line);
  CommandError lastError() const { return lastError_; }
  // The next reply line with its CR LF; none when receiving fails, the server closed, or
  // the line grew past kMaxReplyLine.
  std::optional<std::string> readReplyLine();
  bool login(const std::string& userName, const std::string& password);
  // POST, then article: the composed text ending with the line "." and its CR LF, sent
  // in one send. stop, when given, is asked once between the 340 and the article.
  PostResult post(const std::string& article, const std::function<bool()>& stop = {});

  // A send or receive failed or the server closed the connection since it was made.
  bool receiveFailed() const { return streamFailed_; }

  // --- article selection and headers (articles.cpp)
  // stored: the last article number remembered for the group, or none. When the last
  // article is gone (cancelled, expired), the group's newest existing article becomes
  // the current one.
  GroupSelection selectGroup(const std::string& group, const std::optional<std::string>& stored);
  // Moves the current article one back and puts its number into currentNumber. While
  // firstCallPending is set, clears it and answers true without a command.
  bool previousArticle(std::string& currentNumber);
  void setFirstCallPending(bool pending) { firstCallPending_ = pending; }
  bool firstCallPending() const { return firstCallPending_; }
  // The last previousArticle that gave false was answered with neither 422 (no earlier
  // article) nor 420: a server fault, not the group's oldest article.
  bool previousRefused() const { return previousRefused_; }
  bool statArticle(const std::string& number);
  // The current article's header block: every CR turned into a blank, ending ". \n".
  std::optional<std::string> fetchHeaders();
  // The last fetchHeaders or fetchBody that gave none was answered 420, 423 or 430: that
  // article is not to be had (cancelled, expired, no article selected); the connection
  // itself is fine. Any other refusal ends the download as a lost connection does.
  bool articleUnavailable() const { return articleUnavailable_; }

  // --- article bodies (body.cpp)
  // The body size limit of the newsgroup being fetched; 1000 until set.
  void setBodyLimit(int32_t maxSize) { bodyLimit_ = maxSize; }
  int32_t bodyLimit() const { return bodyLimit_; }
  // The current article's body, cut off at bodyLimit() bytes or, a Text body, at an
  // attachment marker; after a cut-off the connection is rebuilt and positioned on
  // currentNumber in group again.
  std::optional<std::string> fetchBody(const std::string& currentNumber, const std::string& group,
                                       BodyKind kind = BodyKind::Text);
  // The last fetchBody's body was cut off (size limit or attachment marker).
  bool bodyCutOff() const { return bodyCutOff_; }

  // Upper bounds against a server that never ends a line or a header block.
  static constexpr size_t kMaxReplyLine = 1 << 20;
  static constexpr size_t kMaxHeaderBlock = 8 << 20;
  // What one receive for reply lines asks for.
  static constexpr size_t kReceiveChunk = 16 * 1024;

 private:
  // Appends at most want bytes of the text block that began at buf's start: from the
  // bytes received earlier first, else from one receive. Never takes a byte past the
  // block's terminating line; what came in behind it stays for the next reader. False
  // on error or close.
  bool takeBlock(std::string& buf, size_t want);
  // One receive of up to kReceiveChunk bytes into the empty inbox; false on error or close.
  bool refillInbox();
  size_t inboxSize() const { return inbox_.size() - inboxAt_; }
  // Sends bytes in one send; false, with lastError() SendFailed, unless all went out.
  bool sendAll(const std::string& bytes);
  // Receives up to want bytes of a body; more than one receive only when each one
  // filled its whole request and the body is not complete yet.
  bool receiveInto(BodyReceiver& body, size_t want);
  static constexpr size_t kBodyChunk = 64 * 1024;
  // STATs last and, while the server answers that the article does not exist, each
  // lower number down to first; the number of the first article that exists, or last.
  // None when a STAT is refused for another reason or has no reply.
  std::optional<std::string> newestExisting(const std::string& first, const std::string& last);

  NetStack& net_;
  NntpEvents& events_;
  Clock& clock_;
  std::unique_ptr<NetSocket> socket_;
  // Bytes received on this connection that no reader has taken yet, from inboxAt_ on.
  // Every reader takes from here first, so no byte is lost or read out of order.
  std::string inbox_;
  size_t inboxAt_ = 0;
  bool connected_ = false;
  std::string host_;  // the server of the last connect, for the events
  std::optional<std::string> currentServer_;
  int32_t currentPort_ = 0;
  std::optional<NntpLogin> currentLogin_;
  bool streamFailed_ = false;
  CommandError lastError_ = CommandError::None;
  bool articleUnavailable_ = false;
  bool firstCallPending_ = false;
  bool previousRefused_ = false;
  int32_t bodyLimit_ = 1000;
  bool bodyCutOff_ = false;
};

}  // namespace zn
