// The Conduit Manager library (condmgr.dll) as the installer binds it: seven calls by
// ordinal. Creators are four-character texts; texts are NUL-terminated 8-bit strings.
// Every function uses the C calling convention and returns a 32-bit result, 0 = success.
#pragma once
#include <cstdint>

#if !defined(_WIN32)
#error "The Conduit Manager is a Windows library."
#endif

#define ZN_CMAPI __cdecl

extern "C" {

// Ends the registration of creator.
int32_t ZN_CMAPI CmEndRegistration(const char* creator);  // @65
// Registers creator as a conduit of the given type.
int32_t ZN_CMAPI CmRegisterCreator(const char* creator, int32_t type);  // @67
// The conduit's DLL file, a full path.
int32_t ZN_CMAPI CmSetConduitFile(const char* creator, const char* path);  // @46
int32_t ZN_CMAPI CmSetConduitName(const char* creator, const char* name);  // @48
int32_t ZN_CMAPI CmSetConduitTitle(const char* creator, const char* title);  // @63
int32_t ZN_CMAPI CmSetConduitPriority(const char* creator, int32_t priority);  // @40
// HotSync Manager's full program path into buffer; *size is its capacity in bytes on
// entry and the length needed, NUL included, on return.
int32_t ZN_CMAPI CmHotSyncPath(char* buffer, int32_t* size);  // @90
}
