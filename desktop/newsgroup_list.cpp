/*
 * Turns newsgroups into row texts and back, compares those texts for sorting, decides which
 * commands apply and converts the window state to and from one line. The functions keep no state:
 * callers pass in texts, counts and carries and keep the results. Sorting, the context menu and
 * groupFromRow all work on the texts that groupRowTexts produces, so a change of a text's form
 * must be matched in its readers.
 */
#include "desktop/newsgroup_list.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "lib/userconfig/config_file.h"

namespace zn {

namespace {

// Reads as far as the digits go: text without a number gives 0, and a value too large for long
// long stops at its limit.
long long decimalValue(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

int sign(long long v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

int compareBytes(const std::string& a, const std::string& b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  const int c = n ? std::memcmp(a.data(), b.data(), n) : 0;  // memcmp: unsigned bytes
  if (c != 0) return sign(c);
  return sign(static_cast<long long>(a.size()) - static_cast<long long>(b.size()));
}

}  // namespace

std::vector<std::string> groupRowTexts(const GroupConfig& group) {
  return {group.name, group.disabled ? kDisabledMark : kEnabledMark,
          group.lastUpdated.empty() ? kNeverUpdated : group.lastUpdated,
          std::to_string(group.maxMessages), std::to_string(group.maxSize)};
}

// Starting from a copy of options keeps the values that have no column. A missing column reads as
// empty, so its number becomes 0. An empty lastUpdated comes back as "Never", the text
// groupRowTexts gave it.
GroupConfig groupFromRow(const std::vector<std::string>& texts, const GroupConfig& options) {
  GroupConfig g = options;
  auto at = [&](int column) { return size_t(column) < texts.size() ? texts[column] : std::string(); };
  g.name = at(kColName);
  g.disabled = rowTextDisabled(at(kColDisabled));
  g.lastUpdated = at(kColLastUpdated);
  g.maxMessages = static_cast<int32_t>(decimalValue(at(kColMaxMessages)));
  g.maxSize = static_cast<int32_t>(decimalValue(at(kColMaxSize)));
  return g;
}

bool rowTextDisabled(const std::string& disabledText) {
  return !disabledText.empty() && disabledText[0] == kDisabledMark[0];
}

int64_t lastUpdatedKey(const std::string& text) {
  // Up to three numbers separated by "/"; those not read count as 0.
  long long part[3] = {0, 0, 0};
  int read = 0;
  const char* p = text.c_str();
  while (read < 3) {
    char* end = nullptr;
    const long long v = std::strtoll(p, &end, 10);
    if (end == p) break;
    part[read++] = v;
    if (*end != '/') break;
    p = end + 1;
  }
  const long long month = part[0], day = part[1], year = part[2];
  // Puts year before month before day: 3/15/2004 gives 20040315, times the 3 parts read, 60120945.
  // Full dates share the factor 3, so it leaves their order alone. "Never" yields no part and
  // gives 0.
  return read * (day + 100 * month + 10000 * year);
}

// Counts and sizes are compared as numbers, since as bytes "10" would come before "9". The
// "Disabled" column falls to the byte comparison, where an enabled row's space sorts before "!".
int compareColumnTexts(int column, const std::string& a, const std::string& b) {
  switch (column) {
    case kColLastUpdated:
      return sign(lastUpdatedKey(a) - lastUpdatedKey(b));
    case kColMaxMessages:
    case kColMaxSize: {
      const long long x = decimalValue(a), y = decimalValue(b);
      return x < y ? -1 : (x > y ? 1 : 0);
    }
    default:
      return compareBytes(a, b);
  }
}

bool sortDescendingAfterClick(int clickedColumn, int sortColumn, bool sortDescending) {
  return clickedColumn == sortColumn && !sortDescending;
}

CommandStates commandStates(int rowCount, int selectedCount) {
  return {rowCount < kMostListedGroups, selectedCount >= 1, selectedCount == 1};
}

// A mixed selection gets both Enable and Disable; a uniform one gets just the command that would
// change it.
std::vector<int> contextMenuCommands(const std::vector<std::string>& selectedDisabledTexts) {
  if (selectedDisabledTexts.empty()) return {};
  bool anyDisabled = false, anyEnabled = false;
  for (const std::string& t : selectedDisabledTexts) (rowTextDisabled(t) ? anyDisabled : anyEnabled) = true;
  if (!anyDisabled) return {kCmdDisable, kCmdContextRemove, kCmdContextProperties};
  if (anyEnabled) return {kCmdEnable, kCmdDisable, kCmdContextRemove, kCmdContextProperties};
  return {kCmdEnable, kCmdContextRemove, kCmdContextProperties};
}

// Growing by 5 with carry 0 moves 2 and carries 1; the next 5 makes 6, moves 3 and carries 0, so
// 10 pixels give exactly 5. Shrinking by 3 moves -1 and carries -1.
HalfStep halfStep(int heightChange, int carry) {
  const int s = heightChange + carry;
  const int h = s / 2;  // toward zero
  return {h, s - 2 * h};
}

std::string formatWindowState(const WindowState& w) {
  // A 32-bit number takes at most 11 characters, as in -2147483648, plus a separator; the extra
  // byte is for the terminator.
  char line[17 * 12 + 1];
  std::snprintf(line, sizeof line, "%d %d %d %d %d %d %d %d %d %u %u %u %d %d %d %d %d",
                int(w.normal[0]), int(w.normal[1]), int(w.normal[2]), int(w.normal[3]),
                int(w.columnWidths[0]), int(w.columnWidths[1]), int(w.columnWidths[2]),
                int(w.columnWidths[3]), int(w.columnWidths[4]), unsigned(w.length),
                unsigned(w.flags), unsigned(w.showCommand), int(w.minPosition[0]),
                int(w.minPosition[1]), int(w.maxPosition[0]), int(w.maxPosition[1]),
                int(w.userIndex));
  return line;
}

std::optional<WindowState> parseWindowState(const std::string& line) {
  // Each number on its own: a value that does not fit is no number (sscanf's %d would be
  // undefined there).
  long long v[17];
  const char* p = line.c_str();
  for (int i = 0; i < 17; ++i) {
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so a leftover ERANGE would
    // reject a good number.
    errno = 0;
    const long long n = std::strtoll(p, &end, 10);
    if (end == p || errno == ERANGE) return std::nullopt;
    // These are length, flags and showCommand. Negative input is accepted for them too and wraps
    // in the cast below: -1 becomes 4294967295.
    const bool unsignedField = i >= 9 && i <= 11;
    if (unsignedField ? (n < INT32_MIN || n > UINT32_MAX) : (n < INT32_MIN || n > INT32_MAX))
      return std::nullopt;
    v[i] = n;
    p = end;
  }
  WindowState w;
  for (int i = 0; i < 4; ++i) w.normal[i] = int32_t(v[i]);
  for (int i = 0; i < kGroupColumnCount; ++i) w.columnWidths[i] = int32_t(v[4 + i]);
  w.length = uint32_t(v[9]);
  w.flags = uint32_t(v[10]);
  w.showCommand = uint32_t(v[11]);
  w.minPosition[0] = int32_t(v[12]);
  w.minPosition[1] = int32_t(v[13]);
  w.maxPosition[0] = int32_t(v[14]);
  w.maxPosition[1] = int32_t(v[15]);
  w.userIndex = int32_t(v[16]);
  return w;
}

std::string windowStateFileBytes(const WindowState& state) {
  return encodeConfigFile({formatWindowState(state)});
}

std::optional<WindowState> windowStateFromFile(const std::string& bytes) {
  const std::vector<std::string> lines = decodeConfigFile(bytes);
  if (lines.empty()) return std::nullopt;
  return parseWindowState(lines[0]);
}

uint32_t startShowCommand(uint32_t saved) {
  // SW_SHOWMINIMIZED, SW_MINIMIZE, SW_SHOWMINNOACTIVE -> SW_RESTORE
  return (saved == 2 || saved == 6 || saved == 7) ? 9u : saved;
}

int savedColumnWidth(int32_t saved) { return int(uint32_t(saved) & 0xFFFFu); }

// With no users the result is still 0, so a caller must check that there are users before indexing
// with it.
int initialUserIndex(int32_t saved, int userCount) {
  return (saved < 0 || saved >= userCount) ? 0 : int(saved);
}

// A dot counts as the extension's only after the last separator: "C:\app.v2\zenset" gets ".dat"
// appended, while "C:\app\zenset.exe" becomes "C:\app\zenset.dat".
std::string windowStatePathFor(const std::string& programPath) {
  const size_t slash = programPath.find_last_of("\\/");
  const size_t dot = programPath.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return programPath + ".dat";
  return programPath.substr(0, dot) + ".dat";
}

std::string userConfigFolder(const std::string& userFolder) { return userFolder + "\\Zennet"; }
std::string userConfigPath(const std::string& userFolder) {
  return userConfigFolder(userFolder) + "\\zn.dat";
}
std::string userFiltersPath(const std::string& userFolder) {
  return userConfigFolder(userFolder) + "\\filters.dat";
}
std::string earlierUserConfigPath(const std::string& userFolder) { return userFolder + "\\zn.dat"; }

}  // namespace zn
