// A Palm database file (.pdb): the 78-byte big-endian header, the record list of 8-byte
// entries (offset, attributes, 3-byte unique ID) and the records' bytes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zn {

struct PdbRecord {
  uint32_t uniqueId = 0;  // 24 bits
  uint8_t attributes = 0;
  std::string bytes;
};

struct PdbDatabase {
  std::string name;  // at most 31 characters
  uint16_t attributes = 0;
  uint16_t version = 0;
  uint32_t creationDate = 0;      // seconds since 1904-01-01
  uint32_t modificationDate = 0;  // seconds since 1904-01-01
  uint32_t lastBackupDate = 0;
  uint32_t modificationNumber = 0;
  uint32_t type = 0;
  uint32_t creator = 0;
  uint32_t uniqueIdSeed = 0;
  std::string appInfo;   // kept as found; empty = none
  std::string sortInfo;  // kept as found; empty = none
  std::vector<PdbRecord> records;
};

constexpr size_t kPdbHeaderSize = 78;
constexpr size_t kPdbEntrySize = 8;
constexpr uint32_t kPdbMaxUniqueId = 0xFFFFFF;
// Seconds from 1904-01-01 to 1970-01-01.
constexpr uint32_t kPalmEpochOffset = 2082844800u;

uint32_t palmTimeNow();

std::string serializePdb(const PdbDatabase& db);
// False (and error set) when the bytes are not a record database this reader can use:
// too short, record offsets out of order or out of bounds, a resource database.
bool parsePdb(const std::string& bytes, PdbDatabase& db, std::string* error = nullptr);

}  // namespace zn
