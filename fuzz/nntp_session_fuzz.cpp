// The server's side of a whole session: greeting, login, GROUP, LAST, STAT, HEAD, BODY.
#include <cstdlib>

#include "fuzz/nntp_fuzz_common.h"
#include "nntp/connection.h"
#include "text/header_fields.h"

// After the login flag and body limit are drawn, the remaining input is all the server ever says,
// greeting included, so the session may fail at any step.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  bool withLogin = in.ConsumeBool();
  int32_t maxSize = in.ConsumeIntegralInRange<int32_t>(-10, 5000);
  zntest::MemoryNet net;
  net.add(znfuzz::pieces(in));
  zntest::RecordingEvents events;
  zntest::FakeClock clock;
  zn::NntpConnection conn(net, events, clock);
  conn.useServer("news.test", 119,
                 withLogin ? std::optional<zn::NntpLogin>(zn::NntpLogin{"u", "p"}) : std::nullopt);
  zn::GroupSelection sel = conn.selectGroup("comp.test", std::string("7"));
  std::string current = sel.lastNumber;
  conn.setFirstCallPending(sel.result == 1);
  conn.setBodyLimit(maxSize);
  // At most four articles, fewer once previousArticle returns false.
  for (int i = 0; i < 4 && conn.previousArticle(current); ++i) {
    std::optional<std::string> block = conn.fetchHeaders();
    if (block) {
      // The values are dropped: these calls only have to survive the block.
      zn::headerFrom(*block);
      zn::headerSubject(*block);
      zn::headerDate(*block);
      zn::headerReferences(*block);
      zn::headerMessageId(*block);
    }
    std::optional<std::string> body = conn.fetchBody(current, "comp.test");
    // A limit of -10 counts as 0 here, so only an empty body passes; cast directly to size_t it
    // would be huge and the check could not fire.
    if (body && body->size() > size_t(maxSize > 0 ? maxSize : 0)) std::abort();
    conn.statArticle(current);
  }
  conn.close();
  return 0;
}
