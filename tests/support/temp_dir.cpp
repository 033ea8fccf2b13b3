/*
 * Makes a randomly named folder under the system's temporary path, deletes it with its contents
 * when the object goes, and reads and writes whole files as raw bytes.
 */
#include "tests/support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace zntest {

TempDir::TempDir() {
  std::random_device rd;
  fs::path base = fs::temp_directory_path();
  for (int i = 0; i < 100; ++i) {
    fs::path p = base / ("zntest-" + std::to_string(rd()));
    std::error_code ec;
    // A folder that already exists gives false, so a name in use leads to another try and not to a
    // shared folder.
    if (fs::create_directory(p, ec)) {
      path_ = p.string() + static_cast<char>(fs::path::preferred_separator);
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  // With an error code, a file that cannot be deleted does not throw out of the destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::string readFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void writeFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace zntest
