/*
 * Implements the clock and the file helpers on the standard library. The file helpers pass their
 * path through hostPath(), so callers can use backslashes on every system.
 */
#include "lib/base/system.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace zn {

namespace {
class SystemClock : public Clock {
 public:
  LocalDate today() override {
    std::time_t now = std::time(nullptr);
    std::tm tmv{};
#ifdef _WIN32
    localtime_s(&tmv, &now);
#else
    localtime_r(&now, &tmv);
#endif
    // tm_year counts from 1900 and tm_mon from 0: 124 and 0 give January 2024.
    return LocalDate{tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday};
  }
  void sleepMs(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};
}  // namespace

Clock& systemClock() {
  static SystemClock clock;
  return clock;
}

std::string hostPath(const std::string& path) {
#ifdef _WIN32
  return path;
#else
  std::string p = path;
  for (char& c : p)
    if (c == '\\') c = '/';
  return p;
#endif
}

std::FILE* openFile(const std::string& path, const char* mode) {
  return std::fopen(hostPath(path).c_str(), mode);
}

bool removeFile(const std::string& path) { return std::remove(hostPath(path).c_str()) == 0; }

// Tests by opening for reading, so a file that is there but cannot be opened counts as missing.
bool fileExists(const std::string& path) {
  std::FILE* f = openFile(path, "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

}  // namespace zn
