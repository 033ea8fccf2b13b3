// The same run through the conduit's binding: sync20.dll and its packed records.
#include <windows.h>

#include <cstdio>

#include "bench/handheld_bench.h"
#include "conduit/hotsync/services_win.h"

int main() {
  // GetModuleHandleA finds only a DLL already loaded into the process; it loads none itself.
  auto setHandheld = reinterpret_cast<int32_t(__cdecl*)(const char*)>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("sync20.dll"), "ZnSyncSetHandheld")));
  if (!setHandheld) return 2;
  bool ok = true;
  for (int count : {2500, 5000, 10000}) {
    std::string folder = znbench::freshFolder();
    setHandheld(folder.c_str());
    // The run stands left of &&, so the larger counts are still measured after a failed one.
    ok = znbench::runHandheldBench(zn::hotSyncManager(), "sync20.dll", count, 2048) && ok;
    setHandheld(nullptr);
    znbench::removeFolder(folder);
  }
  return ok ? 0 : 1;
}
