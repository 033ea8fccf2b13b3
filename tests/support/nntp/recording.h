// Stand-ins for the HotSync log and the clock that remember what they were asked.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "conduit/hotsync/services.h"
#include "conduit/platform.h"

namespace zntest {

struct LogLine {
  std::string text;
  int32_t activity;
  int32_t flag;
  bool formatted;
  bool operator==(const LogLine& o) const {
    return text == o.text && activity == o.activity && flag == o.flag && formatted == o.formatted;
  }
};

class RecordingLog : public zn::HotSyncLog {
 public:
  std::vector<LogLine> lines;
  void addEntry(const std::string& text, int32_t activity, int32_t flag) override {
    lines.push_back({text, activity, flag, false});
  }
  void addFormattedEntry(int32_t activity, int32_t flag, const char* format,
                         const std::string& arg) override {
    std::string text = format;
    size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, arg);
    lines.push_back({text, activity, flag, true});
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const LogLine& l : lines) out.push_back(l.text);
    return out;
  }
};

// Sleeps are recorded, not slept.
class FakeClock : public zn::Clock {
 public:
  std::vector<int> sleeps;
  zn::LocalDate today() override { return {}; }
  void sleepMs(int ms) override { sleeps.push_back(ms); }
};

}  // namespace zntest
