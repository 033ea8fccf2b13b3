/*
 * Times one create, write, close, reopen and read cycle against whichever SyncManager the caller
 * passes in, so different implementations can be compared on the same work. The ok flag links the
 * steps: after the first failure the later ones are skipped, yet the figures are still printed,
 * marked FAILED. Two helpers make and delete the folder a run works in.
 */
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/handheld_bench.h"

namespace znbench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

static double ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// Needs recordSize from 9, for eight digits and snprintf's NUL, to 65535, and count up to 65535,
// as length and index are passed as uint16_t.
bool runHandheldBench(zn::SyncManager& sm, const std::string& label, int count, int recordSize) {
  uint32_t handle = 0;
  if (sm.registerConduit(handle) != 0) return false;
  std::vector<char> record(static_cast<size_t>(recordSize), 'x');
  std::vector<char> buffer(static_cast<size_t>(recordSize));
  bool ok = true;

  auto t0 = Clock::now();
  uint8_t db = 0;
  zn::DbCreateInfo info;
  info.name = "ZNSecondary";
  info.type = zn::fourCC("ZNws");
  ok = ok && sm.createDatabase(info, db) == 0;
  for (int i = 0; ok && i < count; ++i) {
    std::snprintf(record.data(), record.size(), "%08d", i);
    ok = sm.writeRecord(db, 0, record.data(), uint32_t(record.size())) == 0;
  }
  auto t1 = Clock::now();
  ok = ok && sm.closeDatabase(db) == 0;
  auto t2 = Clock::now();

  ok = ok && sm.openDatabase("ZNSecondary", 0, zn::kOpenMode, db) == 0;
  auto t3 = Clock::now();
  int read = 0;
  // Reads until the first refused index: with 2500 records, 0 to 2499 succeed and 2500 ends the
  // loop, leaving read equal to count.
  for (; ok; ++read) {
    uint32_t id = 0, size = 0;
    if (sm.readRecordByIndex(db, uint16_t(read), buffer.data(), uint16_t(buffer.size()), id,
                             size) != 0)
      break;
    char expect[16];
    std::snprintf(expect, sizeof expect, "%08d", read);
    ok = size == uint32_t(recordSize) && std::string(buffer.data(), 8) == expect;
  }
  ok = ok && read == count;
  ok = ok && sm.closeDatabase(db) == 0;
  auto t4 = Clock::now();
  sm.unregisterConduit(handle);

  double write = ms(t1 - t0), flush = ms(t2 - t1), open = ms(t3 - t2), reading = ms(t4 - t3);
  double total = write + flush + open + reading;
  std::printf("%-10s %6d records of %d bytes: write %8.1f ms, close %7.1f ms, open %7.1f ms, "
              "read %7.1f ms; total %8.1f ms = %6.2f us/record%s\n",
              label.c_str(), count, recordSize, write, flush, open, reading, total,
              1000.0 * total / count, ok ? "" : "  FAILED");
  return ok;
}

// create_directory gives true only for a folder it has just made, so a name already taken leads to
// another random number.
std::string freshFolder() {
  std::random_device rd;
  for (;;) {
    fs::path p = fs::temp_directory_path() / ("znbench-" + std::to_string(rd()));
    std::error_code ec;
    if (fs::create_directory(p, ec)) return p.string() + char(fs::path::preferred_separator);
  }
}

void removeFolder(const std::string& folder) {
  std::error_code ec;
  fs::remove_all(folder, ec);
}

}  // namespace znbench
