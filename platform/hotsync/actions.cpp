/*
 * Keeps each conduit's sync action in one text file per user and reads that file afresh on every
 * call, with nothing cached in memory. loadAction picks a conduit's entry from the parsed lines;
 * takeSyncType and applyPreference change a loaded copy and pass it to saveAction, which rewrites
 * the whole file.
 */
#include "platform/hotsync/actions.h"

#include <climits>
#include <sstream>
#include <vector>

#include "lib/base/files.h"
#include "lib/base/numbers.h"

namespace zn {

namespace {

// A sync type field, read as strtol reads it: the whole field (up to a NUL) must be read.
bool parseType(const std::string& s, int32_t& v) {
  // Eleven characters hold the longest 32-bit value, -2147483648 with its sign.
  if (s.empty() || s.size() > 11) return false;
  DecimalNumber n = parseDecimal(s, DecimalRules{" \t\n\v\f\r", true, LONG_MIN, LONG_MAX});
  if (n.end < s.size() && s[n.end] != '\0') return false;
  v = int32_t(long(n.value));
  return true;
}

struct Line {
  std::string conduit;
  HotSyncAction action;
};

std::vector<Line> readLines(const std::string& userFolder) {
  std::vector<Line> out;
  std::string content;
  readWholeFile(actionsFilePath(userFolder), content);
  std::istringstream in(content);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t a = line.find('\t');
    // Without a first TAB, b becomes npos too, so the one test below drops any line with fewer
    // than two TABs.
    size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
    if (b == std::string::npos) continue;  // not a line of ours
    Line l;
    l.conduit = line.substr(0, a);
    std::string next = line.substr(b + 1);
    if (!parseType(line.substr(a + 1, b - a - 1), l.action.defaultSyncType)) continue;
    // A "-" leaves hasNextOnly false; anything else must be a number, or the whole line is
    // skipped.
    if (next != "-") {
      if (!parseType(next, l.action.nextSyncType)) continue;
      l.action.hasNextOnly = true;
    }
    out.push_back(l);
  }
  return out;
}

bool validName(const std::string& conduit) {
  return !conduit.empty() && conduit.find_first_of("\t\r\n") == std::string::npos;
}

}  // namespace

std::string actionsFilePath(const std::string& userFolder) {
  std::string p = userFolder;
  if (!p.empty() && p.back() != '\\' && p.back() != '/') p += '\\';
  return p + "HotSyncActions.txt";
}

HotSyncAction loadAction(const std::string& userFolder, const std::string& conduit) {
  for (const Line& l : readLines(userFolder))
    if (l.conduit == conduit) return l.action;
  return HotSyncAction{};
}

bool saveAction(const std::string& userFolder, const std::string& conduit,
                const HotSyncAction& action) {
  if (!validName(conduit)) return false;
  std::string text;
  bool written = false;
  auto put = [&text](const std::string& name, const HotSyncAction& a) {
    text += name + "\t" + std::to_string(a.defaultSyncType) + "\t" +
            (a.hasNextOnly ? std::to_string(a.nextSyncType) : std::string("-")) + "\r\n";
  };
  // The conduit's first line is replaced where it stands and later ones of the same name are
  // dropped, which agrees with loadAction, where the first match counts. Lines that readLines
  // skipped are not written back.
  for (const Line& l : readLines(userFolder)) {
    if (l.conduit == conduit) {
      if (!written) put(conduit, action);
      written = true;
    } else {
      put(l.conduit, l.action);
    }
  }
  if (!written) put(conduit, action);
  // Written aside and renamed over, so a crash never leaves half a file.
  const std::string path = actionsFilePath(userFolder);
  return replaceFile(path, text, path + ".tmp");
}

int32_t takeSyncType(const std::string& userFolder, const std::string& conduit) {
  HotSyncAction a = loadAction(userFolder, conduit);
  if (!a.hasNextOnly) return a.defaultSyncType;
  // Copied out before the flag is cleared and stored. With default 0 and next-only 6, the first
  // call returns 6 and, once that is stored, the following one 0.
  int32_t type = a.nextSyncType;
  a.hasNextOnly = false;
  saveAction(userFolder, conduit, a);
  return type;
}

bool applyPreference(const std::string& userFolder, const std::string& conduit,
                     int32_t preferenceKind, int32_t syncType) {
  HotSyncAction a = loadAction(userFolder, conduit);
  if (preferenceKind == kPreferenceDefault) {
    a.defaultSyncType = syncType;
    // A pending next-only choice has to go as well, or it would win over the new default at the
    // next HotSync.
    a.hasNextOnly = false;
  } else if (preferenceKind == kPreferenceNextOnly) {
    a.hasNextOnly = true;
    a.nextSyncType = syncType;
  } else {
    return true;
  }
  return saveAction(userFolder, conduit, a);
}

}  // namespace zn
