// The text of one article body as it arrives after "222": the size limit, the end of
// the text block and the attachment markers. Kept apart from the socket so that the
// rules can be exercised on any sequence of received pieces.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace zn {

// What the header block says of a body, for the receiving of it.
enum class BodyKind {
  Text,       // searched for the attachment markers while it arrives
  Multipart,  // a MIME multipart body: its parts say what is a file when it is decoded,
              // so no marker cuts it; only the size limit does
};

class BodyReceiver {
 public:
  enum class Step {
    More,      // receive nextWant() more bytes
    Complete,  // the terminating line has arrived
    Empty,     // the body is only the terminating line
    CutOff,    // size limit or attachment: the rest is not read
  };

  // maxSize: the newsgroup's body limit in bytes; below 0 counts as 0.
  explicit BodyReceiver(int32_t maxSize, BodyKind kind = BodyKind::Text)
      : maxSize_(maxSize > 0 ? size_t(maxSize) : 0), kind_(kind) {}

  // The received bytes; the caller appends each piece here, then calls afterReceive().
  std::string text;

  size_t firstWant() const { return maxSize_; }
  size_t nextWant() const { return maxSize_ - text.size() - 2; }
  // The terminating CR LF "." CR LF is in the text.
  bool complete();
  Step afterReceive();
  // The body as given to the caller: without a final terminating line, CRs as blanks.
  std::string finish() const;

 private:
  static constexpr size_t npos = std::string::npos;
  size_t maxSize_;
  BodyKind kind_;
  size_t terminatorSearched_ = 0;
  size_t terminatorAt_ = npos;
  size_t markersSearched_ = 0;
};

}  // namespace zn
