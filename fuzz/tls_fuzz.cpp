// The server's side of a secure connection's handshake: records cut anywhere, garbage,
// short records, alerts. Whatever comes, the connection either fails with one secure
// event or is up, and never sends a byte of the dialogue before the handshake is done.
#include <cstdlib>

#include "fuzz/nntp_fuzz_common.h"
#include "nntp/connection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  bool failReceive = in.ConsumeBool();
  zntest::MemoryNet net;
  net.tls.systemTrust = false;
  net.add(znfuzz::pieces(in)).failReceive = failReceive;
  zntest::RecordingEvents events;
  zntest::FakeClock clock;
  zn::NntpConnection conn(net, events, clock);
  conn.useServer("news.test", 563, zn::NntpLogin{"u", "p"});
  const std::string& sent = net.connections[0].sent;
  if (!conn.connected()) {
    if (events.reports.size() != 1 ||
        zn::secureFailure(events.reports[0].event) == zn::TlsFailure::None)
      std::abort();
    if (sent.find("AUTHINFO") != std::string::npos) std::abort();
  }
  if (!sent.empty() && sent[0] != '\x16') std::abort();  // the ClientHello comes first
  conn.close();
  return 0;
}
