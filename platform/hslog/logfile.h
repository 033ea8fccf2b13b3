// The HotSync log as a text file: one entry per line,
//   <source> TAB <activity code> TAB <flag> TAB <text>
// where source is "conduit" (entries a conduit adds) or "hotsync" (HotSync Manager's
// own), and the text is escaped so that the entry stays on one line: backslash as \\,
// TAB as \t, LF as \n, CR as \r, other control bytes as \xHH. Bytes 0x80-0xFF are kept.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "sdk/hotsync/services.h"

namespace zn {

struct LogEntry {
  std::string source;
  int32_t activity = 0;
  int32_t flag = 0;
  std::string text;
  bool operator==(const LogEntry& o) const {
    return source == o.source && activity == o.activity && flag == o.flag && text == o.text;
  }
};

std::string escapeLogText(const std::string& text);
std::string formatLogLine(const LogEntry& entry);  // without the line end
bool parseLogLine(const std::string& line, LogEntry& entry);
// Every entry of the file; throws std::runtime_error naming the first line that does not
// parse. A missing file has no entries.
std::vector<LogEntry> parseLogFile(const std::string& path);

// printf-style formatting into a string.
std::string formatV(const char* format, va_list args);

class LogFile : public HotSyncLog {
 public:
  // Each entry is appended to the file as it is added, so a crash keeps what came before.
  LogFile(std::string path, std::string source = "conduit");

  void addEntry(const std::string& text, int32_t activity, int32_t flag) override;
  void addFormattedEntry(int32_t activity, int32_t flag, const char* format,
                         const std::string& arg) override;
  void addFormattedEntryV(int32_t activity, int32_t flag, const char* format, va_list args);
  // False when the entry could not be written.
  bool append(const LogEntry& entry);

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string source_;
  std::mutex mutex_;
};

}  // namespace zn
