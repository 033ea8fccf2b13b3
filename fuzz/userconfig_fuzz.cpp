// zn.dat from outside: both readers and the date stamp on any bytes.
//   build/native-sanitizers/fuzz/fuzz_userconfig -max_total_time=180 corpus/
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lib/userconfig/config_file.h"
#include "lib/userconfig/protect.h"
#include "sdk/hotsync/services.h"
#include "tests/support/idle_services.h"

namespace {

std::string scratchPath() {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/zn-fuzz-" + std::to_string(getpid()) + ".dat";
}

void writeBytes(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

std::string readBytes(const std::string& path) {
  std::string bytes;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) std::abort();
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
  std::fclose(f);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = scratchPath();
  const std::string input(reinterpret_cast<const char*>(data), size);
  writeBytes(path, data, size);

  zn::PasswordProtector& protector = zn::systemProtector();
  zn::UserConfig sync;
  int count = zn::readUserConfigForSync(path, sync, protector).value_or(0);
  if (count < 0 || count > zn::kMaxConfigGroups || static_cast<size_t>(count) != sync.groups.size()) std::abort();

  zn::UserConfig desk;
  if (!zn::readUserConfig(path, desk, protector)) std::abort();

  // The stamp keeps the number of lines and both header lines; stamping twice changes nothing more.
  zn::stampLastUpdated(path, zn::LocalDate{2026, 12, 15});
  const std::string once = readBytes(path);
  std::vector<std::string> before = zn::decodeConfigFile(input), after = zn::decodeConfigFile(once);
  if (before.size() != after.size()) std::abort();
  for (size_t i = 0; i < before.size() && i < 2; ++i)
    if (before[i] != after[i]) std::abort();
  zn::stampLastUpdated(path, zn::LocalDate{2026, 12, 15});
  if (readBytes(path) != once) std::abort();

  // What the desktop program read, written and read again, is written the same way.
  if (!zn::writeUserConfig(path, desk, protector)) std::abort();
  const std::string written = readBytes(path);
  zn::UserConfig again;
  if (!zn::readUserConfig(path, again, protector)) std::abort();
  if (!zn::writeUserConfig(path, again, protector) || readBytes(path) != written) std::abort();

  // The file encoding itself is lossless.
  bool ended = true;
  std::vector<std::string> lines = zn::decodeConfigFile(input, &ended);
  if (zn::encodeConfigFile(lines, ended) != input) std::abort();
  return 0;
}
