// Byte layouts of the records of ZNMain, ZNNumbers, ZNInfo and ZNSecondary.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "conduit/store/sync_types.h"

namespace zn {

// Buffers the records are read into.
constexpr uint16_t kGroupRecordBuffer = 256;
constexpr uint16_t kCountRecordBuffer = 15;

// ZNMain: the name, its flag bytes, NUL, the number in decimal, NUL.
std::string encodeGroupRecord(const GroupEntry& row);
// Reads the first `size` bytes of a record (no more than were read into the buffer).
HandheldGroup decodeGroupRecord(const void* data, size_t size);

// ZNNumbers: the count in decimal, NUL.
std::string encodeCountRecord(int32_t count);
int32_t decodeCountRecord(const void* data, size_t size);

// ZNInfo: "unsorted" + the batch number, NUL.
std::string encodeMarkerRecord(uint32_t batch);

// ZNSecondary: group number, threadId, threadPos, batch, sequence, and the two strings of
// the article's record text, each ending in NUL.
std::string encodeArticleRecord(int32_t groupNumber, uint32_t batch, const Article& article);

// The largest record a handheld database holds.
constexpr size_t kMaxHandheldRecord = 0xFFFF;
// How many bytes of body text still fit in one ZNSecondary record after the article's
// subject and the head of its record text (0 when not even those fit), whatever its numbers.
size_t articleBodyRoom(const std::string& recordSubject, const std::string& recordHead);

}  // namespace zn
