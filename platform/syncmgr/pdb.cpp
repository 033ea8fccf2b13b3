/*
 * Converts between a database held in memory and the bytes of its file, with no state shared
 * between calls. serializePdb works out each offset before it writes the block the offset points
 * to, so the output grows in one forward pass. parsePdb reads the same fixed positions, checks
 * block and record offsets before cutting out their bytes, and builds its result in a local
 * object. Both rest on small big-endian helpers that do no bounds checks of their own.
 */
#include "platform/syncmgr/pdb.h"

#include <ctime>

namespace zn {

namespace {

void put16(std::string& out, uint16_t v) {
  out.push_back(char(v >> 8));
  out.push_back(char(v & 0xFF));
}

void put32(std::string& out, uint32_t v) {
  out.push_back(char(v >> 24));
  out.push_back(char((v >> 16) & 0xFF));
  out.push_back(char((v >> 8) & 0xFF));
  out.push_back(char(v & 0xFF));
}

// The caller must have checked that at + bytes lies within b. The cast to uint8_t stops a char of
// 0x80 or more from being sign-extended over the higher bytes. Bytes 01 02 give 0x0102, which is
// 258.
uint32_t get(const std::string& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | uint8_t(b[at + size_t(i)]);
  return v;
}

bool fail(std::string* error, const char* why) {
  if (error) *error = why;
  return false;
}

// Record list plus the two-byte gap that PDB writers traditionally leave after it.
constexpr size_t kGapSize = 2;
constexpr uint16_t kResourceDbAttribute = 0x0001;

}  // namespace

uint32_t palmTimeNow() {
  // The sum is made in 64 bits and then cut to 32, so Unix time 0 gives 2082844800 and the result
  // wraps to 0 at Unix time 2212122496.
  return uint32_t(uint64_t(std::time(nullptr)) + kPalmEpochOffset);
}

std::string serializePdb(const PdbDatabase& db) {
  size_t total = kPdbHeaderSize + db.records.size() * kPdbEntrySize + kGapSize +
                 db.appInfo.size() + db.sortInfo.size();
  for (const PdbRecord& r : db.records) total += r.bytes.size();
  std::string out;
  out.reserve(total);

  // Cutting at 31 leaves room for at least one NUL in the 32-byte field, which parsePdb insists
  // on.
  std::string name = db.name.substr(0, 31);
  out += name;
  out.append(32 - name.size(), '\0');
  put16(out, db.attributes);
  put16(out, db.version);
  put32(out, db.creationDate);
  put32(out, db.modificationDate);
  put32(out, db.lastBackupDate);
  put32(out, db.modificationNumber);
  // First byte after the gap. With two records this is 78 + 16 + 2 = 96; a 10-byte appInfo then
  // starts at 96 and sortInfo at 106.
  size_t at = kPdbHeaderSize + db.records.size() * kPdbEntrySize + kGapSize;
  put32(out, db.appInfo.empty() ? 0 : uint32_t(at));
  at += db.appInfo.size();
  put32(out, db.sortInfo.empty() ? 0 : uint32_t(at));
  at += db.sortInfo.size();
  put32(out, db.type);
  put32(out, db.creator);
  put32(out, db.uniqueIdSeed);
  put32(out, 0);  // no further record list
  put16(out, uint16_t(db.records.size()));

  for (const PdbRecord& r : db.records) {
    put32(out, uint32_t(at));
    out.push_back(char(r.attributes));
    out.push_back(char((r.uniqueId >> 16) & 0xFF));
    out.push_back(char((r.uniqueId >> 8) & 0xFF));
    out.push_back(char(r.uniqueId & 0xFF));
    at += r.bytes.size();
  }
  out.append(kGapSize, '\0');
  out += db.appInfo;
  out += db.sortInfo;
  for (const PdbRecord& r : db.records) out += r.bytes;
  return out;
}

bool parsePdb(const std::string& b, PdbDatabase& db, std::string* error) {
  if (b.size() < kPdbHeaderSize) return fail(error, "shorter than the header");
  PdbDatabase d;
  size_t nameLen = 0;
  while (nameLen < 32 && b[nameLen] != '\0') ++nameLen;
  if (nameLen == 32) return fail(error, "name not terminated");
  d.name = b.substr(0, nameLen);
  d.attributes = uint16_t(get(b, 32, 2));
  if (d.attributes & kResourceDbAttribute) return fail(error, "resource database");
  d.version = uint16_t(get(b, 34, 2));
  d.creationDate = get(b, 36, 4);
  d.modificationDate = get(b, 40, 4);
  d.lastBackupDate = get(b, 44, 4);
  d.modificationNumber = get(b, 48, 4);
  uint32_t appInfoId = get(b, 52, 4);
  uint32_t sortInfoId = get(b, 56, 4);
  d.type = get(b, 60, 4);
  d.creator = get(b, 64, 4);
  d.uniqueIdSeed = get(b, 68, 4);
  if (get(b, 72, 4) != 0) return fail(error, "chained record lists are not supported");
  size_t count = get(b, 76, 2);
  size_t listEnd = kPdbHeaderSize + count * kPdbEntrySize;
  if (listEnd > b.size()) return fail(error, "record list beyond the end of the file");

  std::vector<uint32_t> offsets(count);
  d.records.resize(count);
  for (size_t i = 0; i < count; ++i) {
    size_t e = kPdbHeaderSize + i * kPdbEntrySize;
    offsets[i] = get(b, e, 4);
    d.records[i].attributes = uint8_t(b[e + 4]);
    d.records[i].uniqueId = get(b, e + 5, 3);
    // An offset equal to the file size is allowed: it marks an empty record at the end.
    if (offsets[i] < listEnd || offsets[i] > b.size())
      return fail(error, "record offset out of bounds");
    // Equal neighbours are allowed and give an empty record. Ascending order keeps the length
    // subtraction further down from wrapping.
    if (i > 0 && offsets[i] < offsets[i - 1]) return fail(error, "record offsets not ascending");
  }
  // Without records the optional blocks may run to the end of the file.
  size_t firstRecord = count ? offsets[0] : b.size();
  // The optional blocks lie between the record list and the first record.
  if (appInfoId) {
    size_t end = sortInfoId > appInfoId ? sortInfoId : firstRecord;
    if (appInfoId < listEnd || appInfoId > end || end > firstRecord)
      return fail(error, "application info out of bounds");
    d.appInfo = b.substr(appInfoId, end - appInfoId);
  }
  if (sortInfoId) {
    if (sortInfoId < listEnd || sortInfoId > firstRecord || (appInfoId && sortInfoId < appInfoId))
      return fail(error, "sort info out of bounds");
    d.sortInfo = b.substr(sortInfoId, firstRecord - sortInfoId);
  }
  for (size_t i = 0; i < count; ++i) {
    // A record has no stored length; it ends where the next begins. Offsets 96 and 106 in a
    // 120-byte file give 10 and 14 bytes.
    size_t end = i + 1 < count ? offsets[i + 1] : b.size();
    d.records[i].bytes = b.substr(offsets[i], end - offsets[i]);
  }
  // The caller's db changes only here, after every check has passed.
  db = std::move(d);
  return true;
}

}  // namespace zn
