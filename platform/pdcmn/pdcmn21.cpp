// pdcmn21.dll, the stand-in Palm Desktop common library: its one initialisation call,
// counted and written to the HotSync log so a test can see how often it came.
#include <atomic>
#include <string>

#include "platform/hslog/hslog20_standin.h"
#include "sdk/hotsync/hotsync_api.h"

namespace {
std::atomic<int32_t> gInitCount{0};
}

extern "C" {

int32_t ZN_HSAPI InitPdcmn5DLL(void) {
  int32_t n = ++gInitCount;
  ZnLogAddHotSyncEntry(("InitPdcmn5DLL call " + std::to_string(n)).c_str(), -1, 0);
  return 0;
}

// Calls of InitPdcmn5DLL in this process.
int32_t ZN_HSAPI ZnPdcmnInitCount(void) { return gInitCount.load(); }

}
