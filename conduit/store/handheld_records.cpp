/*
 * Builds the handheld records as NUL-ended strings with their numbers in decimal, and takes group
 * and count records apart again. The group encoder and decoder share the flag bytes behind the
 * name, so they must change together. articleBodyRoom adds up the fields that encodeArticleRecord
 * writes, and a new field there needs its share in that sum.
 */
#include "conduit/store/handheld_records.h"

#include <cstring>

#include "conduit/store/list_format.h"

namespace zn {

namespace {

void appendString(std::string& out, const std::string& s) {
  out += s;
  out.push_back('\0');
}

}  // namespace

std::string encodeGroupRecord(const GroupEntry& row) {
  std::string r = row.config.name;
  if (!row.config.leaveOldMessages()) r.push_back('\x09');
  if (row.config.oldToNew()) r.push_back('\x08');
  if (row.config.groupBySubject()) r.push_back('\x0B');
  r.push_back('\0');
  appendString(r, std::to_string(row.groupNumber.value_or(0)));
  return r;
}

HandheldGroup decodeGroupRecord(const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  const char* nul = static_cast<const char*>(std::memchr(p, '\0', size));
  std::string first(p, nul ? size_t(nul - p) : size);
  HandheldGroup g;
  g.groupBySubject = first.find('\x0B') != std::string::npos;
  std::string name = first;
  // Cutting at each flag byte in turn leaves the name up to the earliest one, whatever their
  // order: "a.b" followed by 9 and 11 gives "a.b".
  for (char flag : {'\x08', '\x09', '\x0B'}) {
    size_t cut = name.find(flag);
    if (cut != std::string::npos) name.resize(cut);
  }
  g.name = name;
  if (nul) {
    size_t at = size_t(nul - p) + 1;
    g.groupNumber = leadingNumber(p + at, size - at);
  }
  return g;
}

std::string encodeCountRecord(int32_t count) {
  std::string r = std::to_string(count);
  r.push_back('\0');
  return r;
}

int32_t decodeCountRecord(const void* data, size_t size) {
  return leadingNumber(static_cast<const char*>(data), size);
}

std::string encodeMarkerRecord(uint32_t batch) {
  std::string r = "unsorted" + std::to_string(batch);
  r.push_back('\0');
  return r;
}

std::string encodeArticleRecord(int32_t groupNumber, uint32_t batch, const Article& a) {
  std::string r;
  appendString(r, std::to_string(groupNumber));
  appendString(r, std::to_string(a.threadId));
  appendString(r, std::to_string(a.threadPos));
  appendString(r, std::to_string(batch));
  appendString(r, std::to_string(a.sequence));
  appendString(r, a.recordSubject);
  appendString(r, a.recordBody);
  return r;
}

size_t articleBodyRoom(const std::string& recordSubject, const std::string& recordHead) {
  // Five numbers of at most 11 characters ("-2147483648") and the NUL after each string.
  constexpr size_t kNumbers = 5 * 12;
  // A subject of 10 bytes and a head of 100 take 60 + 11 + 101 = 172, leaving 65535 - 172 = 65363.
  // The comparison comes before the subtraction because an unsigned difference below zero would
  // wrap to a huge room.
  const size_t taken = kNumbers + recordSubject.size() + 1 + recordHead.size() + 1;
  return taken < kMaxHandheldRecord ? kMaxHandheldRecord - taken : 0;
}

}  // namespace zn
