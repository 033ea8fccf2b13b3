// A HotSync log that remembers every entry, for tests. Entries may come from two threads.
#pragma once
#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "sdk/hotsync/services.h"

namespace zntest {

struct LogLine {
  std::string text;
  int32_t activity = 0;
  int32_t flag = 0;
  bool formatted = false;  // came through the formatted call
  // The entry as the log shows it; how it was made is checked on its own.
  bool operator==(const LogLine& o) const {
    return text == o.text && activity == o.activity && flag == o.flag;
  }
};

inline std::ostream& operator<<(std::ostream& os, const LogLine& l) {
  return os << "{\"" << l.text << "\", " << l.activity << ", " << l.flag
            << (l.formatted ? ", formatted}" : "}");
}

class RecordingLog : public zn::HotSyncLog {
 public:
  void addEntry(const std::string& text, int32_t activity, int32_t flag) override {
    add({text, activity, flag, false});
  }
  void addFormattedEntry(int32_t activity, int32_t flag, const char* format,
                         const std::string& arg) override {
    std::string text = format;
    size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, arg);
    add({text, activity, flag, true});
  }
  // A copy taken under the lock, for reading while the other thread may still write.
  std::vector<LogLine> snapshot() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines;
  }
  std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (const LogLine& l : snapshot()) out.push_back(l.text);
    return out;
  }
  std::vector<LogLine> lines;

 private:
  void add(LogLine line) {
    std::lock_guard<std::mutex> lock(mutex_);
    lines.push_back(std::move(line));
  }
  std::mutex mutex_;
};

}  // namespace zntest
