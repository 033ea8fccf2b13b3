// Exports of the stand-in hslog20.dll that only HotSync.exe and the other stand-ins call.
#pragma once
#include <cstdint>

#include "sdk/hotsync/hotsync_api.h"

extern "C" {
// The log file for the entries that follow (NULL or "" = entries are dropped).
int32_t ZN_HSAPI ZnLogSetFile(const char* path);
// An entry of HotSync Manager itself, told apart from the conduit's in the file.
int32_t ZN_HSAPI ZnLogAddHotSyncEntry(const char* text, int32_t activity, int32_t flag);
}
