// Helpers of the zn.dat tests: protectors, file building.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "lib/userconfig/config_file.h"
#include "lib/userconfig/protect.h"
#include "tests/support/temp_dir.h"

namespace zntest {

// Deterministic: "P(" + plain + ")"; refuses anything else.
class TagProtector : public zn::PasswordProtector {
 public:
  std::optional<std::string> protect(const std::string& plain) override {
    if (failProtect) return std::nullopt;
    return "P(" + plain + ")";
  }
  std::optional<std::string> unprotect(const std::string& blob) override {
    if (blob.size() < 3 || blob.compare(0, 2, "P(") != 0 || blob.back() != ')') return std::nullopt;
    return blob.substr(2, blob.size() - 3);
  }
  bool failProtect = false;
};

// The stored form of the given lines, each ended with CR LF.
inline std::string storedLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += zn::encodeConfigLine(l) + "\r\n";
  return out;
}

inline std::string hexOf(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

}  // namespace zntest
