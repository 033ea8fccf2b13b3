// The HotSync services of the Win32 build: the SyncManager and HotSyncLog seams bound to
// sync20.dll and hslog20.dll, and the common library's initialisation.
#pragma once
#include <cstdint>

#include "sdk/hotsync/services.h"

namespace zn {

// The Sync Manager of the process (sync20.dll).
SyncManager& hotSyncManager();
// The HotSync log of the process (hslog20.dll).
HotSyncLog& hotSyncLog();
// InitPdcmn5DLL of pdcmn21.dll.
int32_t initDesktopCommonLibrary();

}  // namespace zn
