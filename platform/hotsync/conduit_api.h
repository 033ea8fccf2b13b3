// What HotSync Manager calls in a conduit library, and the records it passes, as the
// stand-in HotSync.exe sees them. Exports by plain name, C calling convention.
#pragma once
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

// Passed to OpenConduit.
struct ZnSyncPropertiesRecord {
  int32_t syncType;       // 0: 6 = do nothing
  char path[1024];        // 4: the conduit's folder in the user's folder, NUL-terminated
  char userName[64];      // 1028: the desktop user's name, NUL-terminated
  uint32_t reserved[8];
};

// Passed to ConfigureConduit.
struct ZnSyncPreferenceRecord {
  char userFolder[512];    // 0: the desktop user's folder, NUL-terminated
  uint32_t reserved0;      // 512
  int32_t preferenceKind;  // 516: 0 none, 1 default, 2 next HotSync only
  int32_t syncType;        // 520
  uint32_t reserved[8];
};

// The request record of GetConduitInfo for the conduit's name.
struct ZnConduitNameRequest {
  uint32_t version;  // 1
  uint32_t size;     // 80
  uint32_t reserved[2];
};

#pragma pack(pop)

static_assert(offsetof(ZnSyncPropertiesRecord, syncType) == 0, "sync properties");
static_assert(offsetof(ZnSyncPropertiesRecord, path) == 4, "sync properties");
static_assert(offsetof(ZnSyncPreferenceRecord, preferenceKind) == 516, "sync preference");
static_assert(offsetof(ZnSyncPreferenceRecord, syncType) == 520, "sync preference");

enum : int32_t {
  kConduitInfoName = 0,
  kConduitInfoDefaultAction = 1,
  kConduitInfoClassLibraryVersion = 2,
};

extern "C" {
typedef int32_t(__cdecl* ZnGetConduitNameFn)(char* buffer, uint16_t size);
typedef uint32_t(__cdecl* ZnGetConduitVersionFn)(void);
typedef int32_t(__cdecl* ZnGetConduitInfoFn)(int32_t infoType, void* request, void* out,
                                            uint32_t* outSize);
typedef int32_t(__cdecl* ZnOpenConduitFn)(void* progressCallback, ZnSyncPropertiesRecord* props);
typedef int32_t(__cdecl* ZnConfigureConduitFn)(ZnSyncPreferenceRecord* prefs);
}
