// The Install Aide library (instaide.dll) as the desktop program binds it: four calls by
// ordinal. Texts are NUL-terminated 8-bit strings; users are numbered from 0. Every
// function uses the C calling convention and returns a 32-bit result, 0 = success.
#pragma once
#include <cstdint>

#if !defined(_WIN32)
#error "The Install Aide is a Windows library."
#endif

#define ZN_IAAPI __cdecl

extern "C" {

// The number of handheld users of the desktop; 0 or less: none.
int32_t ZN_IAAPI UserCount(void);  // @101
// The name of user `user` into buffer; *size is the buffer's capacity in bytes on entry.
int32_t ZN_IAAPI UserName(int32_t user, char* buffer, int32_t* size);  // @102
// Queues the file at path (a full path) for installation on the user's handheld at the
// user's next HotSync. 0: queued.
int32_t ZN_IAAPI InstallFile(const char* user, const char* path);  // @103
// The user's data folder, a full path without a trailing "\", into buffer; *size is the
// buffer's capacity on entry.
int32_t ZN_IAAPI UserDirectory(const char* user, char* buffer, int32_t* size);  // @300
}
