// Zennet.dll: its application object and the exports HotSync Manager calls. Every export
// uses the C calling convention and is exported by its plain name (zennet.def).
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "conduit/context/progress.h"
#include "conduit/exports_win.h"
#include "conduit/hotsync/services_win.h"
#include "conduit/sync/progress_dialog_win.h"
#include "conduit/sync/sync.h"
#include "lib/appkit/app.h"
#include "lib/base/system.h"
#include "lib/userconfig/protect.h"
#include "net/socket.h"

namespace {

constexpr char kConduitName[] = "Zennet";
constexpr uint32_t kConduitVersion = 0x0100;

// GetConduitInfo's kinds of information and results.
constexpr int32_t kInfoName = 0;
constexpr int32_t kInfoDefaultAction = 1;
constexpr int32_t kInfoClassLibraryVersion = 2;
constexpr uint32_t kNameRequestVersion = 1;
constexpr uint32_t kNameRequestSize = 80;
constexpr uint32_t kDefaultAction = 0x500;
constexpr uint32_t kClassLibraryVersion = 0;
constexpr int32_t kErrUnknownInfo = 4208;
constexpr int32_t kErrNoBuffer = 4209;
constexpr int32_t kErrBadSize = 4211;
constexpr int32_t kErrNoRequest = 4212;
constexpr int32_t kErrBadRequest = 4213;
constexpr int32_t kErrNoSize = 4215;

// The path field of the sync-properties record starts at byte 4; HotSync Manager keeps
// it in a field of this many bytes.
constexpr size_t kPathOffset = 4;
constexpr size_t kPathFieldSize = 1024;

// Loads into a process count here; the first one initialises the common library.
LONG gInitCount = 0;

class ZennetApp : public appkit::Application {
 protected:
  bool initInstance() override {
    if (InterlockedIncrement(&gInitCount) == 1) zn::initDesktopCommonLibrary();
    return true;
  }
  int exitInstance() override {
    InterlockedDecrement(&gInitCount);
    return 0;
  }
};

ZennetApp theApp;

// Lives as long as the library; its window exists only during a synchronization.
zn::SyncProgressDialog& progressDialog() {
  static zn::SyncProgressDialog dialog(theApp.instance());
  return dialog;
}

uint32_t readUint32(const void* record, size_t offset) {
  uint32_t value;
  std::memcpy(&value, static_cast<const char*>(record) + offset, sizeof value);
  return value;
}

}  // namespace

namespace zn {
HINSTANCE conduitInstance() { return theApp.instance(); }
}  // namespace zn

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      return theApp.attach(instance) ? TRUE : FALSE;
    case DLL_PROCESS_DETACH:
      theApp.detach();
      break;
  }
  return TRUE;
}

extern "C" {

int32_t __cdecl GetConduitName(char* buffer, uint16_t size) {
  if (!buffer || size == 0) return 0;
  std::memset(buffer, 0, size);
  std::memcpy(buffer, kConduitName, std::min<size_t>(size - 1, sizeof kConduitName - 1));
  return 0;
}

uint32_t __cdecl GetConduitVersion(void) { return kConduitVersion; }

int32_t __cdecl GetConduitInfo(int32_t infoType, void* request, void* out, uint32_t* outSize) {
  if (!out) return kErrNoBuffer;
  if (!outSize) return kErrNoSize;
  switch (infoType) {
    case kInfoName: {
      if (!request) return kErrNoRequest;
      if (readUint32(request, 0) != kNameRequestVersion || readUint32(request, 4) != kNameRequestSize)
        return kErrBadRequest;
      // The name in the first size - 1 bytes, zeros after it; the last byte stays.
      if (*outSize == 0) return 0;
      const size_t room = *outSize - 1;
      char* text = static_cast<char*>(out);
      std::memset(text, 0, room);
      std::memcpy(text, kConduitName, std::min(room, sizeof kConduitName - 1));
      return 0;
    }
    case kInfoDefaultAction:
      if (*outSize != 4) return kErrBadSize;
      std::memcpy(out, &kDefaultAction, 4);
      return 0;
    case kInfoClassLibraryVersion:
      if (*outSize != 4) return kErrBadSize;
      std::memcpy(out, &kClassLibraryVersion, 4);
      return 0;
    default:
      return kErrUnknownInfo;
  }
}

int32_t __cdecl OpenConduit(void* /*progressCallback*/, void* syncProperties) {
  if (!syncProperties) return -1;
  try {
    zn::SyncProperties props;
    props.syncType = int32_t(readUint32(syncProperties, 0));
    const char* path = static_cast<const char*>(syncProperties) + kPathOffset;
    props.path.assign(path, strnlen(path, kPathFieldSize));
    zn::SyncServices services{zn::hotSyncManager(), zn::hotSyncLog(),    progressDialog(),
                              zn::systemClock(),    zn::systemNetStack(), zn::systemProtector()};
    return zn::openConduit(services, props);
  } catch (...) {
    return -1;  // nothing unwinds into HotSync Manager
  }
}

// ConfigureConduit, the fifth export, is defined with the HotSync action dialog, in
// configure_conduit_win.cpp.

}  // extern "C"
