// Body filtering: BODY over arbitrary pieces with an arbitrary size limit, as a text or a
// multipart body, including the resynchronisation that follows a cut-off.
#include <cstdlib>

#include "fuzz/nntp_fuzz_common.h"
#include "nntp/connection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  int32_t maxSize = in.ConsumeIntegralInRange<int32_t>(-5, 3000);
  zn::BodyKind kind = in.ConsumeBool() ? zn::BodyKind::Multipart : zn::BodyKind::Text;
  std::string resync = in.ConsumeRandomLengthString(200);
  zntest::MemoryNet net;
  std::vector<std::string> p = {"200 ok\r\n", "222 5 <a@b> body\r\n"};
  for (std::string& s : znfuzz::pieces(in)) p.push_back(std::move(s));
  net.add(p);
  net.add({resync});
  zntest::RecordingEvents events;
  zntest::FakeClock clock;
  zn::NntpConnection conn(net, events, clock);
  conn.useServer("news.test", 119, std::nullopt);
  conn.setBodyLimit(maxSize);
  std::optional<std::string> body = conn.fetchBody("5", "comp.test", kind);
  if (body) {
    if (body->size() > size_t(maxSize > 0 ? maxSize : 0)) std::abort();
    if (body->find('\r') != std::string::npos) std::abort();
  }
  // Never more of the body taken from the socket than the limit allows.
  size_t lines = std::string("200 ok\r\n222 5 <a@b> body\r\n").size();
  if (net.connections[0].delivered > lines + size_t(maxSize > 0 ? maxSize : 0)) std::abort();
  return 0;
}
