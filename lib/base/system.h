// The seams every program shares: the clock and files.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace zn {

struct LocalDate {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalDate today() = 0;
  virtual void sleepMs(int ms) = 0;
};

// The system clock and a real sleep.
Clock& systemClock();

// Files are named with Windows paths ("C:\...\Zennet\zn.dat"); on other systems the
// backslashes become slashes so that the same core runs in tests.
std::string hostPath(const std::string& path);
std::FILE* openFile(const std::string& path, const char* mode);
bool removeFile(const std::string& path);
bool fileExists(const std::string& path);

}  // namespace zn
