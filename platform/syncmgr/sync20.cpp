// sync20.dll, the stand-in Sync Manager: the exports the conduit calls, on one Handheld.
// HotSync.exe names the handheld folder with ZnSyncSetHandheld before it loads a conduit.
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "platform/syncmgr/handheld.h"
#include "platform/syncmgr/sync20_standin.h"
#include "sdk/hotsync/hotsync_api.h"

namespace {

// A call in progress keeps its handheld alive even if the folder is changed meanwhile.
// What is still open when the library unloads is written back by the destructor.
std::mutex gMutex;
std::shared_ptr<zn::Handheld> gHandheld;

// The lock covers only the copying of the pointer, not the work done through it, so a long call on
// the handheld does not hold up ZnSyncSetHandheld.
std::shared_ptr<zn::Handheld> handheld() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gHandheld;
}

// No exception crosses the library's edge.
template <class F>
int32_t guarded(F f) {
  // Without a folder the call ends here and f is not run. Otherwise this local reference lasts
  // until f has returned, and whatever f throws becomes kHhErrIo.
  std::shared_ptr<zn::Handheld> hh = handheld();
  if (!hh) return zn::kHhErrNotRegistered;
  try {
    return f(*hh);
  } catch (...) {
    return zn::kHhErrIo;
  }
}

}  // namespace

extern "C" {

int32_t ZN_HSAPI ZnSyncSetHandheld(const char* folder) {
  try {
    std::shared_ptr<zn::Handheld> next;
    // The new handheld is built before the lock is taken; if that throws, the previous one stays
    // in place. NULL or "" leaves next empty, and guarded calls then return kHhErrNotRegistered.
    if (folder && *folder) next = std::make_shared<zn::Handheld>(folder);
    std::lock_guard<std::mutex> lock(gMutex);
    // The swap moves the previous handheld into next. Locals are destroyed in reverse order, so
    // the mutex is released before next lets go of it, and a destructor that writes files does not
    // run under the lock.
    gHandheld.swap(next);
    return 0;
  } catch (...) {
    return zn::kHhErrIo;
  }
}

uint32_t ZN_HSAPI ZnSyncYieldCount(void) {
  std::shared_ptr<zn::Handheld> hh = handheld();
  return hh ? uint32_t(hh->yieldCount()) : 0;
}

int32_t ZN_HSAPI ZnSyncSetupError(char* buffer, int32_t size) {
  std::shared_ptr<zn::Handheld> hh = handheld();
  std::string e = hh ? hh->setupError() : "no handheld folder";
  if (buffer && size > 0) {
    size_t n = std::min<size_t>(e.size(), size_t(size) - 1);
    std::memcpy(buffer, e.data(), n);
    buffer[n] = '\0';
  }
  // The full length is returned even when the text was cut, so a caller can tell that its buffer
  // was too small. With size 5, "no handheld folder" is stored as "no h" plus NUL and the result
  // is 18.
  return int32_t(e.size());
}

int32_t ZN_HSAPI ZnSyncRegisterConduit(uint32_t* handle) {
  if (!handle) return zn::kHhErrBadArgument;
  return guarded([&](zn::Handheld& hh) { return hh.registerConduit(*handle); });
}

int32_t ZN_HSAPI ZnSyncUnregisterConduit(uint32_t handle) {
  return guarded([&](zn::Handheld& hh) { return hh.unregisterConduit(handle); });
}

int32_t ZN_HSAPI ZnSyncOpenDb(const char* name, int32_t card, uint8_t* db, int32_t mode) {
  // The card number is narrowed to one byte below; without the range check, card 256 would become
  // card 0.
  if (!name || !db || card < 0 || card > 255) return zn::kHhErrBadArgument;
  return guarded([&](zn::Handheld& hh) {
    // At most 32 bytes of the name are read. A longer name arrives as 32 characters, one more than
    // a database name may have, rather than cut to a valid shorter one.
    return hh.openDatabase(std::string(name, strnlen(name, 32)), uint8_t(card), uint8_t(mode), *db);
  });
}

int32_t ZN_HSAPI ZnSyncCreateDb(ZnDbCreateRecord* record) {
  if (!record) return zn::kHhErrBadArgument;
  return guarded([&](zn::Handheld& hh) {
    zn::DbCreateInfo info;
    info.creator = record->creator;
    info.flags = record->flags;
    info.card = record->card;
    info.name.assign(record->name, strnlen(record->name, sizeof record->name));
    // A full 32 characters means that the field holds no NUL. Lambda return type deduction needs
    // the same type from each return, which the cast ensures.
    if (info.name.size() == sizeof record->name) return int32_t(zn::kHhErrBadArgument);
    info.type = record->type;
    info.version = record->version;
    return hh.createDatabase(info, record->db);
  });
}

int32_t ZN_HSAPI ZnSyncCloseDb(int32_t db) {
  return guarded([&](zn::Handheld& hh) { return hh.closeDatabase(uint8_t(db)); });
}

int32_t ZN_HSAPI ZnSyncWriteRecord(ZnRecordDescriptor* r) {
  if (!r) return zn::kHhErrBadArgument;
  return guarded([&](zn::Handheld& hh) {
    // recordId sits at an odd offset in a packed record, so a uint32_t reference should not be
    // bound to it. The local takes the ID, and the caller's field changes only on success.
    uint32_t id = 0;
    int32_t res = hh.writeRecordEx(r->db, r->recordId, r->attributes, r->category, r->data,
                                   r->size, id);
    if (res == 0) r->recordId = id;
    return res;
  });
}

int32_t ZN_HSAPI ZnSyncRemoveRecord(ZnRecordDescriptor* r) {
  if (!r) return zn::kHhErrBadArgument;
  return guarded([&](zn::Handheld& hh) { return hh.removeRecord(r->db, r->recordId); });
}

int32_t ZN_HSAPI ZnSyncReadRecordByIndex(ZnRecordDescriptor* r) {
  if (!r) return zn::kHhErrBadArgument;
  return guarded([&](zn::Handheld& hh) {
    // Locals again, because the packed fields are unaligned; a failed read leaves the descriptor's
    // own fields as they were. On success size may exceed bufferSize, which tells the caller that
    // the data was cut.
    uint32_t id = 0, size = 0;
    uint8_t attributes = 0;
    uint16_t category = 0;
    int32_t res = hh.readRecordByIndexEx(r->db, r->index, r->data, r->bufferSize, id, size,
                                         attributes, category);
    if (res == 0) {
      r->recordId = id;
      r->size = size;
      r->attributes = attributes;
      r->category = category;
    }
    return res;
  });
}

int32_t ZN_HSAPI ZnSyncRemoveAllRecords(int32_t db) {
  return guarded([&](zn::Handheld& hh) { return hh.removeAllRecords(uint8_t(db)); });
}

int32_t ZN_HSAPI SyncYieldCycles(int32_t cycles) {
  return guarded([&](zn::Handheld& hh) { return hh.yieldCycles(uint16_t(cycles)); });
}

int32_t ZN_HSAPI SyncReadSingleCardInfo(ZnCardRecord* card) {
  if (!card) return zn::kHhErrBadArgument;
  return guarded([&](zn::Handheld& hh) {
    uint32_t free = 0;
    int32_t res = hh.readCardInfo(card->card, free);
    if (res == 0) {
      // The card number is also the caller's input, so it is saved across the memset that zeroes
      // the rest, romSize and reserved included.
      uint8_t number = card->card;
      std::memset(card, 0, sizeof *card);
      card->card = number;
      card->version = 1;
      // This is 1970-01-01 counted in seconds from 1904.
      card->creationDate = zn::kPalmEpochOffset;
      // The handheld reports only free memory, so the same figure serves as the total.
      card->ramSize = free;
      card->freeRam = free;
      std::strcpy(card->name, number == 0 ? "Internal" : "Card");
      std::strcpy(card->manufacturer, "Zennet stand-in");
    }
    return res;
  });
}

}  // extern "C"
