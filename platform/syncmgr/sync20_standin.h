// Exports of the stand-in sync20.dll that only HotSync.exe and tests call.
#pragma once
#include <cstdint>

#include "sdk/hotsync/hotsync_api.h"

extern "C" {
// The handheld folder for the calls that follow (NULL or "" = none). Reads its card and
// fault files now.
int32_t ZN_HSAPI ZnSyncSetHandheld(const char* folder);
// Yield calls since the folder was set.
uint32_t ZN_HSAPI ZnSyncYieldCount(void);
// Why the folder's card or fault file could not be used; returns the text's length.
int32_t ZN_HSAPI ZnSyncSetupError(char* buffer, int32_t size);
}
