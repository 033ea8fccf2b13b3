// Article bodies (BODY): the size limit, attachment markers and the resynchronisation
// after a body was cut off.
#include "nntp/body_filter.h"
#include "nntp/connection.h"
#include "nntp/reply.h"
#include "text/mime.h"

namespace zn {

namespace {

const char* const kMarkers[] = {"\r\nbegin 666 ", "\r\nbegin 644 ",       "in MIME format",
                                "BEGIN PGP",      "Content-Type: image", "Content-Type: multipart",
                                "\r\n=ybegin "};
constexpr size_t kLongestMarker = 23;
const std::string kTerminator = "\r\n.\r\n";

}  // namespace

bool BodyReceiver::complete() {
  if (terminatorAt_ == npos) {
    size_t at = text.find(kTerminator, terminatorSearched_);
    if (at != npos) terminatorAt_ = at;
    terminatorSearched_ =
        text.size() >= kTerminator.size() ? text.size() - (kTerminator.size() - 1) : 0;
  }
  return terminatorAt_ != npos;
}

BodyReceiver::Step BodyReceiver::afterReceive() {
  // Looked at after every receive, so that a terminating line split over two pieces
  // is still seen as an empty body.
  if (text.compare(0, 3, ".\r\n") == 0) {
    text.clear();
    return Step::Empty;
  }
  if (complete()) return Step::Complete;
  if (text.size() + 3 >= maxSize_) return Step::CutOff;
  if (kind_ == BodyKind::Multipart) return Step::More;
  // Only the new text can hold a marker: the older text was searched already.
  size_t from = markersSearched_;
  markersSearched_ = text.size() >= kLongestMarker ? text.size() - (kLongestMarker - 1) : 0;
  for (const char* marker : kMarkers) {
    size_t at = text.find(marker, from);
    // A yEnc binary may begin on the body's first line.
    if (from == 0 && marker[2] == '=' && text.compare(0, 8, "=ybegin ") == 0) at = 0;
    if (at == npos) continue;
    if (text.size() + 50 < maxSize_) {
      text.resize(at);
      text += kAttachmentNotice;
    }
    return Step::CutOff;
  }
  return Step::More;
}

std::string BodyReceiver::finish() const {
  std::string out = text;
  if (out.size() >= kTerminator.size() &&
      out.compare(out.size() - kTerminator.size(), kTerminator.size(), kTerminator) == 0)
    out.resize(out.size() - kTerminator.size());
  for (char& c : out)
    if (c == '\r') c = ' ';
  return out;
}

std::optional<std::string> NntpConnection::fetchBody(const std::string& currentNumber,
                                                     const std::string& group, BodyKind kind) {
  articleUnavailable_ = false;
  bodyCutOff_ = false;
  if (!connected_) return std::nullopt;
  std::optional<std::string> reply = command("BODY");
  if (!reply) return std::nullopt;
  if (!replyCodeIs(*reply, "222")) {
    articleUnavailable_ = articleGoneReply(*reply);
    return std::nullopt;
  }

  BodyReceiver body(bodyLimit_, kind);
  BodyReceiver::Step step = BodyReceiver::Step::CutOff;
  size_t want = body.firstWant();
  if (want > 0) {
    if (!receiveInto(body, want)) return std::nullopt;
    step = body.afterReceive();
    while (step == BodyReceiver::Step::More) {
      if (!receiveInto(body, body.nextWant())) return std::nullopt;
      step = body.afterReceive();
    }
  }
  if (step == BodyReceiver::Step::Empty) return std::string();
  bool cutOff = step == BodyReceiver::Step::CutOff;
  bodyCutOff_ = cutOff;
  if (cutOff) {
    // The rest of the article is still on its way: start over on the same article.
    std::optional<std::string> server = currentServer_;
    int32_t port = currentPort_;
    std::optional<NntpLogin> login = currentLogin_;
    close();
    connect(server.value_or(std::string()), port, login);
    // A server that will not select the article again leaves no place to go on from:
    // the connection ends, so the walk stops and the newsgroup keeps its old number.
    if (selectGroup(group, std::nullopt).result != GroupSelection::kSelected ||
        !statArticle(currentNumber))
      close();
  }
  return body.finish();
}

bool NntpConnection::receiveInto(BodyReceiver& body, size_t want) {
  // A receive that fills the whole request may have more waiting behind it; the request
  // is taken in steps of growing size so that a large limit is not allocated at once.
  size_t chunk = want < kBodyChunk ? want : kBodyChunk;
  for (;;) {
    size_t before = body.text.size();
    if (!takeBlock(body.text, chunk)) return false;
    size_t got = body.text.size() - before;
    want -= got;
    if (got < chunk || want == 0 || body.complete()) return true;
    chunk = chunk * 2 < want ? chunk * 2 : want;
  }
}

}  // namespace zn
