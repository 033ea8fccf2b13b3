/*
 * Writes log entries as lines of four TAB-separated fields and reads such lines back. Escaping
 * keeps TABs and line ends out of the text field, so one entry is always one line and the first
 * three TABs are the separators. LogFile appends formatted lines under its own lock, while
 * parseLogFile rebuilds the entries through parseLogLine, which undoes the escaping.
 */
#include "platform/hslog/logfile.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <utility>

#include "lib/base/numbers.h"
#include "lib/base/system.h"

namespace zn {

std::string escapeLogText(const std::string& text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    // Where char is signed, a byte such as 0xE9 would be negative and pass for a control
    // character; unsigned, it is copied as it is.
    unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default:
        // Byte 0x1F becomes \x1F: the high four bits give 1, the low four F.
        if (c < 0x20 || c == 0x7F) {
          out += "\\x";
          out += hex[c >> 4];
          out += hex[c & 0xF];
        } else {
          out += ch;
        }
    }
  }
  return out;
}

// Only the text is escaped; source is written as it stands and so must hold no TAB or line end.
std::string formatLogLine(const LogEntry& e) {
  return e.source + "\t" + std::to_string(e.activity) + "\t" + std::to_string(e.flag) + "\t" +
         escapeLogText(e.text);
}

namespace {

bool parseInt(const std::string& s, int32_t& v) {
  int64_t n = 0;
  if (!parseWholeDecimal(s, INT32_MIN, INT32_MAX, n)) return false;
  v = int32_t(n);
  return true;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool unescape(const std::string& s, std::string& out) {
  out.clear();
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    // escapeLogText never leaves these bytes raw, so a line holding one was not written by it.
    if (c == '\t' || c == '\n' || c == '\r') return false;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i == s.size()) return false;
    switch (s[i]) {
      case '\\': out += '\\'; break;
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 'x': {
        // Here i is at the x, and both digits must lie within the string: "\x1F" has size 4 and i
        // is 1, so 3 < 4 passes, while "\x1" fails.
        if (i + 2 >= s.size()) return false;
        int hi = hexDigit(s[i + 1]), lo = hexDigit(s[i + 2]);
        if (hi < 0 || lo < 0) return false;
        out += char(hi << 4 | lo);
        i += 2;
        break;
      }
      default: return false;
    }
  }
  return true;
}

}  // namespace

bool parseLogLine(const std::string& line, LogEntry& entry) {
  size_t a = line.find('\t');
  if (a == std::string::npos) return false;
  size_t b = line.find('\t', a + 1);
  if (b == std::string::npos) return false;
  size_t c = line.find('\t', b + 1);
  if (c == std::string::npos) return false;
  // Filled locally and moved out at the end, so entry is unchanged when a field is rejected.
  LogEntry e;
  e.source = line.substr(0, a);
  if (e.source != "conduit" && e.source != "hotsync") return false;
  if (!parseInt(line.substr(a + 1, b - a - 1), e.activity)) return false;
  if (!parseInt(line.substr(b + 1, c - b - 1), e.flag)) return false;
  if (!unescape(line.substr(c + 1), e.text)) return false;
  entry = std::move(e);
  return true;
}

std::vector<LogEntry> parseLogFile(const std::string& path) {
  std::vector<LogEntry> out;
  std::ifstream in(hostPath(path), std::ios::binary);
  // A file that cannot be opened gives an empty list, whereas a malformed line throws.
  if (!in) return out;
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    LogEntry e;
    if (!parseLogLine(line, e))
      throw std::runtime_error(path + " line " + std::to_string(n) + " is not a log entry: " + line);
    out.push_back(std::move(e));
  }
  return out;
}

std::string formatV(const char* format, va_list args) {
  if (!format) return std::string();
  va_list copy;
  // The measuring pass uses up a va_list, so it gets a copy and args stays fresh for the second
  // pass.
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n < 0) return std::string();
  // One more byte for the NUL that vsnprintf writes, cut off again below: "%d" with 42 measures 2
  // and needs 3.
  std::string out(size_t(n) + 1, '\0');
  std::vsnprintf(&out[0], out.size(), format, args);
  out.resize(size_t(n));
  return out;
}

LogFile::LogFile(std::string path, std::string source)
    : path_(std::move(path)), source_(std::move(source)) {}

bool LogFile::append(const LogEntry& entry) {
  std::string line = formatLogLine(entry) + "\n";
  std::lock_guard<std::mutex> lock(mutex_);
  // Opened and closed for each entry, so finished entries are in the file even if the process ends
  // abruptly.
  std::FILE* f = openFile(path_, "ab");
  if (!f) return false;
  bool ok = std::fwrite(line.data(), 1, line.size(), f) == line.size();
  // fclose comes first in the condition so that it runs even after a short write. It also flushes,
  // so a failed write may show only here.
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

void LogFile::addEntry(const std::string& text, int32_t activity, int32_t flag) {
  append(LogEntry{source_, activity, flag, text});
}

void LogFile::addFormattedEntry(int32_t activity, int32_t flag, const char* format,
                                const std::string& arg) {
  std::string text;
  if (format) {
    int n = std::snprintf(nullptr, 0, format, arg.c_str());
    if (n > 0) {
      text.assign(size_t(n) + 1, '\0');
      std::snprintf(&text[0], text.size(), format, arg.c_str());
      text.resize(size_t(n));
    }
  }
  addEntry(text, activity, flag);
}

void LogFile::addFormattedEntryV(int32_t activity, int32_t flag, const char* format,
                                 va_list args) {
  // This uses up args; the caller still has to call va_end.
  addEntry(formatV(format, args), activity, flag);
}

}  // namespace zn
