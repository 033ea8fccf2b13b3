// The stand-in handheld writing and reading back 2,500, 5,000 and 10,000 records of
// 2 KB in one database: the time per record should stay flat as the count grows.
#include <cstdio>

#include "bench/handheld_bench.h"
#include "platform/syncmgr/handheld.h"

int main() {
  bool ok = true;
  for (int count : {2500, 5000, 10000}) {
    std::string folder = znbench::freshFolder();
    {
      zn::Handheld hh(folder);
      ok = znbench::runHandheldBench(hh, "Handheld", count, 2048) && ok;
    }
    znbench::removeFolder(folder);
  }
  return ok ? 0 : 1;
}
