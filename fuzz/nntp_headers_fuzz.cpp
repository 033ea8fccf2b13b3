// Header blocks: the HEAD reader over arbitrary pieces, and the five extractors.
#include <cstdlib>

#include "fuzz/nntp_fuzz_common.h"
#include "nntp/connection.h"
#include "text/header_fields.h"

namespace {

// Runs the five extractors on one block and aborts if a value spans lines or the message id holds
// a blank. It gets raw input as well as fetched blocks, so it assumes nothing about the block's
// form; absent optional values pass.
void checkValues(const std::string& block) {
  std::string from = zn::headerFrom(block);
  std::optional<std::string> subject = zn::headerSubject(block);
  std::string date = zn::headerDate(block);
  std::optional<std::string> refs = zn::headerReferences(block);
  std::optional<std::string> id = zn::headerMessageId(block);
  // Every value is taken from one line.
  for (const std::string* v : {&from, &date})
    if (v->find('\n') != std::string::npos) std::abort();
  for (const std::optional<std::string>* v : {&subject, &refs})
    if (*v && (*v)->find('\n') != std::string::npos) std::abort();
  if (id && (id->find('\n') != std::string::npos || id->find(' ') != std::string::npos))
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  checkValues(std::string(reinterpret_cast<const char*>(data), size));

  FuzzedDataProvider in(data, size);
  zntest::MemoryNet net;
  // Fixed greeting and HEAD status, so that the fuzzed pieces arrive as the header block itself.
  std::vector<std::string> p = {"200 ok\r\n", "221 1 <a@b> head\r\n"};
  for (std::string& s : znfuzz::pieces(in)) p.push_back(std::move(s));
  net.add(p);
  zntest::RecordingEvents events;
  zntest::FakeClock clock;
  zn::NntpConnection conn(net, events, clock);
  conn.connect("news.test", 119, std::nullopt);
  std::optional<std::string> block = conn.fetchHeaders();
  if (block) {
    if (block->find('\r') != std::string::npos) std::abort();
    // A block ends with the server's closing dot line, its CR turned into a blank: ".\r\n" becomes
    // ". \n". The size test comes first because size() - 3 would wrap on a shorter block.
    if (block->size() < 3 || block->compare(block->size() - 3, 3, ". \n") != 0) std::abort();
    checkValues(*block);
  }
  return 0;
}
