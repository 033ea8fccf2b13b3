// Walks the newest articles of newsgroups the way the conduit's download does, strictly
// one command at a time: GROUP, STAT, then HEAD, BODY and LAST per article.
// usage: nntp_walk HOST PORT N GROUP... [--no-ack] [--timeout MS] [--max-size BYTES]
//   --no-ack       leave the system's delayed ACKs on (the client acknowledges every
//                  segment at once by default: NetStack::ackEverySegment)
//   --timeout MS   receive time-out (0: none)
//   --max-size N   body size limit (default 100000)
// Prints the number of articles and bytes and the time taken.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "net/socket.h"
#include "nntp/connection.h"
#include "text/header_fields.h"

namespace {

class PrintEvents : public zn::NntpEvents {
 public:
  void report(zn::NntpEvent event, const std::string& host) override {
    std::fprintf(stderr, "nntp: %s (%s)\n", zn::nntpEventName(event), host.c_str());
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args;
  bool ack = true;
  int32_t maxSize = 100000;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-ack") == 0) {
      ack = false;
    } else if (std::strcmp(argv[i], "--timeout") == 0 && i + 1 < argc) {
      zn::systemNetStack().receiveTimeoutMs = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--max-size") == 0 && i + 1 < argc) {
      maxSize = std::atoi(argv[++i]);
    } else {
      args.push_back(argv[i]);
    }
  }
  if (args.size() < 4) {
    std::fprintf(stderr, "usage: nntp_walk HOST PORT N GROUP... [--no-ack] [--max-size BYTES]\n");
    return 2;
  }
  const int wanted = std::atoi(args[2].c_str());
  auto t0 = std::chrono::steady_clock::now();
  zn::NetStack& net = zn::systemNetStack();
  net.ackEverySegment = ack;
  PrintEvents events;
  zn::NntpConnection conn(net, events);
  conn.useServer(args[0], std::atoi(args[1].c_str()), std::nullopt);
  if (!conn.connected()) return 1;
  long articles = 0, bytes = 0;
  for (size_t g = 3; g < args.size(); ++g) {
    zn::GroupSelection sel = conn.selectGroup(args[g], std::nullopt);
    if (sel.result != 1) {
      std::fprintf(stderr, "GROUP %s: %d\n", args[g].c_str(), sel.result);
      return 1;
    }
    conn.setBodyLimit(maxSize);
    conn.setFirstCallPending(true);
    std::string current = sel.lastNumber;
    for (int n = 0; n < wanted && conn.previousArticle(current); ++n) {
      std::optional<std::string> block = conn.fetchHeaders();
      if (!block) return 1;
      std::string values = zn::headerFrom(*block) + zn::headerSubject(*block).value_or("") +
                           zn::headerDate(*block) + zn::headerMessageId(*block).value_or("");
      std::optional<std::string> body = conn.fetchBody(current, args[g]);
      if (!body) return 1;
      ++articles;
      bytes += long(block->size() + body->size() + values.size());
    }
  }
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("nntp_walk%s: %ld articles, %ld bytes in %.3f s (%.0f art/s)%s\n", ack ? "" : " (delayed ACKs)",
              articles, bytes, s, articles / s,
              ack && net.ackSettingError ? (" [ack setting failed: " + std::to_string(net.ackSettingError) + "]").c_str() : "");
  return 0;
}
