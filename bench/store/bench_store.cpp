// assignThreads against long histories, and appendGroupHistory on a large sortlst.dat.
// Prints one line per size: the sizes, the time, and the time per unit of work.
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "conduit/context/sync_context.h"
#include "conduit/store/grouping.h"
#include "conduit/store/list_files.h"
#include "conduit/store/list_format.h"
#include "lib/base/system.h"
#include "lib/userconfig/protect.h"
#include "net/socket.h"
#include "sdk/hotsync/services.h"
#include "tests/support/idle_services.h"

namespace {

std::string messageId(int group, int n) {
  return "<" + std::to_string(n) + "." + std::to_string(group) + ".x7f3@news.example.org>";
}

// A group's articles as a newsgroup has them: threads of a few articles, replies carrying
// the references of their thread and "Re: " subjects.
std::vector<zn::Article> articles(int group, int first, int count, std::mt19937& rng,
                                  int threadSpan) {
  std::vector<zn::Article> out;
  for (int n = first; n < first + count; ++n) {
    zn::Article a;
    a.messageId = messageId(group, n);
    int root = n - int(rng() % threadSpan);
    std::string topic = "Topic " + std::to_string(root) + " of group " + std::to_string(group);
    if (root == n) {
      a.subject = "\x95 " + topic;
    } else {
      a.subject = "\x95 Re: " + topic;
      a.references = messageId(group, root) + " " + messageId(group, (root + n) / 2);
    }
    a.threadId = root % 5000;
    a.threadPos = int32_t(n - root);
    a.sequence = n;
    out.push_back(a);
  }
  return out;
}

// Processor time of this process: the machine may be shared, and wall time would count
// the others' work too. Waiting on the disk is not counted.
struct Cpu {
  std::clock_t at;
};
Cpu cpuNow() { return Cpu{std::clock()}; }
double seconds(Cpu since) { return double(std::clock() - since.at) / CLOCKS_PER_SEC; }

void benchAssign(int fresh, int remembered, bool related) {
  std::mt19937 rng(1);
  std::vector<zn::Article> history = articles(1, 0, remembered, rng, 8);
  // Related: the new articles continue the remembered threads. Unrelated: a new subject
  // and new references each, so every article is compared with the whole history.
  std::vector<zn::Article> incoming =
      related ? articles(1, remembered, fresh, rng, 8) : articles(2, 0, fresh, rng, 1);
  zntest::YieldOnlySyncManager sync;
  auto t0 = cpuNow();
  std::vector<zn::Article> out = zn::assignThreads(incoming, history, fresh, sync);
  double s = seconds(t0);
  std::printf("assignThreads  new %5d  history %6d  %-9s  %8.3f s  %9llu comparisons  %6.1f ns each\n",
              fresh, remembered, related ? "related" : "unrelated", s,
              (unsigned long long)sync.yields, sync.yields ? s * 1e9 / double(sync.yields) : 0.0);
}

void benchAppend(const std::string& root, int groups, int perGroup, int added) {
  zntest::IdleLog log;
  zntest::IdleProgress progress;
  zntest::NoNet net;
  zntest::PlainProtector protector;
  zntest::YieldOnlySyncManager sync;
  zn::SyncContext ctx(zn::SyncServices{sync, log, progress, zn::systemClock(), net, protector});
  ctx.userFolder = root;
  std::mt19937 rng(2);
  std::string content;
  for (int g = 0; g < groups; ++g)
    content += zn::formatGroupLine("comp.group" + std::to_string(g), g, perGroup);
  content += "\n";
  for (int g = 0; g < groups; ++g)
    for (const zn::Article& a : articles(g, 0, perGroup, rng, 8))
      content += zn::formatArticleLine(g, a);
  std::FILE* f = zn::openFile(ctx.conduitFile("sortlst.dat"), "w");
  std::fwrite(content.data(), 1, content.size(), f);
  std::fclose(f);

  std::vector<zn::Article> fresh = articles(groups / 2, perGroup, added, rng, 8);
  auto t0 = cpuNow();
  zn::appendGroupHistory(ctx.conduitFolder(), "comp.group" + std::to_string(groups / 2),
                         groups / 2, fresh);
  double once = seconds(t0);
  // One synchronization appends to every group in turn.
  auto t1 = cpuNow();
  for (int g = 0; g < groups; ++g)
    zn::appendGroupHistory(ctx.conduitFolder(), "comp.group" + std::to_string(g), g,
                           articles(g, perGroup + added, added, rng, 8));
  double all = seconds(t1);
  auto t2 = cpuNow();
  zn::GroupEntry row;
  row.config.name = "comp.group" + std::to_string(groups - 1);
  zn::loadGroupHistory(ctx.conduitFolder(), row);
  double load = seconds(t2);
  std::printf("sortlst.dat  %2d groups x %5d  (%6.2f MB)  +%3d: one append %7.1f ms, "
              "all groups %8.1f ms, one load %6.1f ms (%zu remembered)\n",
              groups, perGroup, double(content.size()) / 1e6, added, once * 1e3, all * 1e3,
              load * 1e3, row.history.size());
}

std::string benchFolder() {
  std::string root = (std::filesystem::temp_directory_path() / "zn-bench-store").string();
  root += char(std::filesystem::path::preferred_separator);
  std::filesystem::create_directories(root + "Zennet");
  return root;
}

}  // namespace

// bench_store [--quick | --assign NEW HISTORY | --append GROUPS ARTICLES]
int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "--assign" && argc == 4) {
    benchAssign(std::atoi(argv[2]), std::atoi(argv[3]), true);
    return 0;
  }
  if (mode == "--append" && argc == 4) {
    std::string root = benchFolder();
    benchAppend(root, std::atoi(argv[2]), std::atoi(argv[3]), 100);
    std::filesystem::remove_all(root);
    return 0;
  }
  bool quick = mode == "--quick";
  std::vector<int> freshSizes = quick ? std::vector<int>{200} : std::vector<int>{500, 1000, 2000};
  std::vector<int> historySizes =
      quick ? std::vector<int>{2000} : std::vector<int>{5000, 10000, 20000};
  for (bool related : {false, true})
    for (int h : historySizes)
      for (int n : freshSizes) benchAssign(n, h, related);

  std::string root = benchFolder();
  std::vector<std::pair<int, int>> lists =
      quick ? std::vector<std::pair<int, int>>{{15, 200}}
            : std::vector<std::pair<int, int>>{{15, 500}, {15, 1000}, {15, 2000}, {15, 4000},
                                               {5, 2000}, {30, 2000}};
  for (auto [groups, per] : lists) benchAppend(root, groups, per, 100);
  std::filesystem::remove_all(root);
  return 0;
}
