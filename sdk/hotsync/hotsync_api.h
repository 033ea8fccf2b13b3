// The exports of the HotSync Manager's libraries that the conduit calls, with the packed
// records they take. The Sync Manager (sync20.dll) is bound by ordinal except for the
// yield and card calls; the log (hslog20.dll) by ordinal 52 and by name; the common
// library (pdcmn21.dll) by name. Every function uses the C calling convention.
// The libraries are 32-bit; the 64-bit build, which runs the tests under wine64 beside
// the 32-bit deliverables, keeps every offset except that the pointer of a record
// descriptor fills bytes 20-27.
#pragma once
#include <cstddef>
#include <cstdint>

#if !defined(_WIN32)
#error "The HotSync libraries are Windows libraries."
#endif

#define ZN_HSAPI __cdecl

#pragma pack(push, 1)

// Create a database. The handle comes back in the first byte.
struct ZnDbCreateRecord {
  uint8_t db;          // 0: filled by the call
  uint32_t creator;    // 1-4: four-character code, first character most significant
  uint32_t flags;      // 5-8
  uint8_t card;        // 9
  char name[32];       // 10-41: NUL-terminated
  uint32_t type;       // 42-45
  uint16_t version;    // 46-47
  uint32_t reserved;   // 48-51: 0
};

// One record: what to write, remove or read, and what a read reports.
struct ZnRecordDescriptor {
  uint8_t db;           // 0
  uint32_t recordId;    // 1-4: 0 = a new record on write; filled on write and read
  uint16_t index;       // 5-6: read by index
  uint8_t attributes;   // 7
  uint16_t category;    // 8-9
  uint32_t unused;      // 10-13
  uint32_t size;        // 14-17: bytes to write; the record's full size after a read
  uint16_t bufferSize;  // 18-19: room in the buffer for a read
#ifdef _WIN64
  uint8_t* data;        // 20-27
#else
  uint8_t* data;        // 20-23
  uint32_t reserved;    // 24-27: 0
#endif
};

// One memory card. The caller sets the card number.
struct ZnCardRecord {
  uint8_t card;            // 0
  uint16_t version;        // 1-2
  uint32_t creationDate;   // 3-6: seconds since 1904-01-01
  uint32_t romSize;        // 7-10
  uint32_t ramSize;        // 11-14
  uint32_t freeRam;        // 15-18
  char name[32];           // 19-50
  char manufacturer[32];   // 51-82
  uint8_t reserved;        // 83
};

#pragma pack(pop)

static_assert(sizeof(ZnDbCreateRecord) == 52, "creation record");
static_assert(offsetof(ZnDbCreateRecord, creator) == 1, "creation record");
static_assert(offsetof(ZnDbCreateRecord, flags) == 5, "creation record");
static_assert(offsetof(ZnDbCreateRecord, card) == 9, "creation record");
static_assert(offsetof(ZnDbCreateRecord, name) == 10, "creation record");
static_assert(offsetof(ZnDbCreateRecord, type) == 42, "creation record");
static_assert(offsetof(ZnDbCreateRecord, version) == 46, "creation record");
static_assert(offsetof(ZnDbCreateRecord, reserved) == 48, "creation record");

static_assert(sizeof(ZnRecordDescriptor) == 28, "record descriptor");
static_assert(offsetof(ZnRecordDescriptor, recordId) == 1, "record descriptor");
static_assert(offsetof(ZnRecordDescriptor, index) == 5, "record descriptor");
static_assert(offsetof(ZnRecordDescriptor, attributes) == 7, "record descriptor");
static_assert(offsetof(ZnRecordDescriptor, category) == 8, "record descriptor");
static_assert(offsetof(ZnRecordDescriptor, size) == 14, "record descriptor");
static_assert(offsetof(ZnRecordDescriptor, bufferSize) == 18, "record descriptor");
static_assert(offsetof(ZnRecordDescriptor, data) == 20, "record descriptor");
#ifndef _WIN64
static_assert(offsetof(ZnRecordDescriptor, reserved) == 24, "record descriptor");
#endif

static_assert(sizeof(ZnCardRecord) == 84, "card record");
static_assert(offsetof(ZnCardRecord, freeRam) == 15, "card record");

extern "C" {

// sync20.dll
int32_t ZN_HSAPI ZnSyncRegisterConduit(uint32_t* handle);                          // @22
int32_t ZN_HSAPI ZnSyncUnregisterConduit(uint32_t handle);                         // @23
int32_t ZN_HSAPI ZnSyncOpenDb(const char* name, int32_t card, uint8_t* db, int32_t mode);  // @26
int32_t ZN_HSAPI ZnSyncCreateDb(ZnDbCreateRecord* record);                         // @27
int32_t ZN_HSAPI ZnSyncCloseDb(int32_t db);                                        // @28
int32_t ZN_HSAPI ZnSyncWriteRecord(ZnRecordDescriptor* record);                    // @32
int32_t ZN_HSAPI ZnSyncRemoveRecord(ZnRecordDescriptor* record);                   // @33
int32_t ZN_HSAPI ZnSyncReadRecordByIndex(ZnRecordDescriptor* record);              // @36
int32_t ZN_HSAPI ZnSyncRemoveAllRecords(int32_t db);                               // @41
int32_t ZN_HSAPI SyncYieldCycles(int32_t cycles);
int32_t ZN_HSAPI SyncReadSingleCardInfo(ZnCardRecord* card);

// hslog20.dll
int32_t ZN_HSAPI ZnLogAddEntry(const char* text, int32_t activity, int32_t flag);  // @52
int32_t ZN_HSAPI LogAddFormattedEntry(int32_t activity, int32_t flag, const char* format, ...);

// pdcmn21.dll
int32_t ZN_HSAPI InitPdcmn5DLL(void);

}  // extern "C"
