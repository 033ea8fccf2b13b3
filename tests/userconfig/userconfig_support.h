// Helpers of the zn.dat tests: a recording HotSync log, protectors, file building.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "conduit/hotsync/services.h"
#include "conduit/userconfig/config_file.h"
#include "conduit/userconfig/protect.h"
#include "tests/support/temp_dir.h"

namespace zntest {

// Fakes for the log and password protector, plus byte builders, let tests of the config code
// compare plain values. Both kinds of log call end up as LogEntry values in call order, so a test
// can check a whole run with ==. The protector's blobs stay readable and reversible, so stored
// lines can be written out by hand.
struct LogEntry {
  std::string text;
  int32_t activity;
  int32_t flag;
  bool operator==(const LogEntry& o) const {
    return text == o.text && activity == o.activity && flag == o.flag;
  }
};

class RecordingLog : public zn::HotSyncLog {
 public:
  void addEntry(const std::string& text, int32_t activity, int32_t flag) override {
    entries.push_back({text, activity, flag});
  }
  void addFormattedEntry(int32_t activity, int32_t flag, const char* format,
                         const std::string& arg) override {
    std::string text(format);
    size_t at = text.find("%s");
    // Only the first %s is filled; a format without one is recorded as it stands and arg is
    // dropped.
    if (at != std::string::npos) text.replace(at, 2, arg);
    entries.push_back({text, activity, flag});
  }
  std::vector<LogEntry> entries;
};

// Deterministic: "P(" + plain + ")"; refuses anything else.
class TagProtector : public zn::PasswordProtector {
 public:
  std::optional<std::string> protect(const std::string& plain) override {
    if (failProtect) return std::nullopt;
    return "P(" + plain + ")";
  }
  std::optional<std::string> unprotect(const std::string& blob) override {
    // The length test comes first: for "P(" alone, size() - 3 would wrap round. "P()" passes and
    // gives an empty password.
    if (blob.size() < 3 || blob.compare(0, 2, "P(") != 0 || blob.back() != ')') return std::nullopt;
    return blob.substr(2, blob.size() - 3);
  }
  // Makes protect fail; unprotect still works.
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
  // Unsigned, since a negative char would index before digits.
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

}  // namespace zntest
