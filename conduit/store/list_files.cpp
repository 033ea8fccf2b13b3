#include "conduit/list_files.h"

#include "conduit/list_format.h"
#include "lib/base/files.h"
#include "lib/base/numbers.h"

namespace zn {

namespace {

const char kSortList[] = "sortlst.dat";
const char kSetList[] = "zensetlst.dat";
const char kTempList[] = "templst.dat";

// The whole file; empty when it cannot be opened.
std::string readListFile(const std::string& folder, const char* name) {
  std::string content;
  readWholeFile(folder + name, content);
  return content;
}

// Writes the new file beside the old one as templst.dat and then puts it in the old one's
// place, so that a crash or a full disk leaves either the old file or the new one, never
// a part of it. False (and the old file untouched) when anything fails.
bool replaceListFile(const std::string& folder, const char* name, const std::string& bytes) {
  return replaceFile(folder + name, bytes, folder + kTempList);
}

// The rewrites make lines that end with LF. sortlst.dat is a text file of this system;
// zensetlst.dat has CR LF lines on every system, as the news client writes it.
bool replaceSortList(const std::string& folder, const std::string& content) {
  return replaceListFile(folder, kSortList, asTextFile(content));
}

bool replaceSetList(const std::string& folder, const std::string& content) {
  return replaceListFile(folder, kSetList, withCrLf(content));
}

bool isHandheldNumber(const std::vector<HandheldGroup>& handheld,
                      const std::optional<int32_t>& number) {
  if (!number) return false;
  for (const HandheldGroup& g : handheld)
    if (g.groupNumber == *number) return true;
  return false;
}

bool isHandheldName(const std::vector<HandheldGroup>& handheld, const std::string& name) {
  if (name.empty()) return false;
  for (const HandheldGroup& g : handheld)
    if (g.name == name) return true;
  return false;
}

int32_t addCount(int32_t count, size_t added) {
  return clampToInt32(int64_t(count) + int64_t(added));
}

// The file named name in the folder of path.
std::string siblingFile(const std::string& path, const char* name) {
  size_t sep = path.find_last_of("\\/");
  return (sep == std::string::npos ? std::string() : path.substr(0, sep + 1)) + name;
}

}  // namespace

std::string pruneSetList(const std::string& content, const std::vector<HandheldGroup>& handheld) {
  std::string kept;
  for (const std::string& line : splitLines(content, kListLineBuffer))
    if (isHandheldName(handheld, firstToken(line))) kept += line;
  return kept;
}

std::string pruneSortList(const std::string& content,
                          const std::vector<HandheldGroup>& handheld) {
  std::vector<std::string> lines = splitLines(content, kListLineBuffer);
  std::string out;
  out.reserve(content.size() + 1);
  size_t i = 0;
  for (; i < lines.size(); ++i) {
    if (isEmptyLine(lines[i])) {
      ++i;
      break;
    }
    if (isHandheldNumber(handheld, parseGroupLine(lines[i]).fileNumber)) out += lines[i];
  }
  appendMadeLine(out, "\n");
  for (; i < lines.size(); ++i)
    if (isHandheldNumber(handheld, firstNumber(lines[i]))) out += lines[i];
  return out;
}

std::string resetSortList(const std::string& content, const std::string& groupName) {
  std::vector<std::string> lines = splitLines(content, kListLineBuffer);
  std::string out;
  out.reserve(content.size() + 2);
  std::optional<int32_t> dropped;
  size_t i = 0;
  for (; i < lines.size(); ++i) {
    if (isEmptyLine(lines[i])) {
      ++i;
      break;
    }
    GroupLine g = parseGroupLine(lines[i]);
    if (!g.fileNumber || !g.count) {
      out += lines[i];  // not a group line: kept as it is
    } else if (g.name == groupName) {
      appendMadeLine(out, formatGroupLine(g.name, *g.fileNumber, 0));
      if (!dropped) dropped = g.fileNumber;
    } else {
      appendMadeLine(out, formatGroupLine(g.name, *g.fileNumber, *g.count));
    }
  }
  appendMadeLine(out, "\n");
  for (; i < lines.size(); ++i)
    if (!dropped || firstNumber(lines[i]) != dropped) out += lines[i];
  return out;
}

std::vector<Article> historyFromSortList(const std::string& content,
                                         const std::string& groupName) {
  std::vector<Article> history;
  std::vector<std::string> lines = splitLines(content, kHistoryLineBuffer);
  std::optional<int32_t> fileNumber;
  int32_t count = 0;
  bool found = false;
  size_t i = 0;
  for (; i < lines.size(); ++i) {
    if (isEmptyLine(lines[i])) {
      ++i;
      break;
    }
    if (found) continue;
    GroupLine g = parseGroupLine(lines[i]);
    if (g.name == groupName) {
      found = true;
      fileNumber = g.fileNumber;
      count = g.count.value_or(0);
    }
  }
  if (!fileNumber || count <= 0) return history;
  for (; i < lines.size() && history.size() < size_t(count); ++i) {
    if (firstNumber(lines[i]) != fileNumber) continue;
    history.push_back(parseArticleLine(lines[i]).article);
  }
  return history;
}

std::string appendToSortList(const std::string& content, const std::string& groupName,
                             int32_t groupNumber, const std::vector<Article>& articles) {
  size_t kept = 0;
  for (const Article& a : articles)
    if (!a.messageId.empty()) ++kept;
  std::vector<std::string> lines = splitLines(content, kListLineBuffer);
  std::string out;
  size_t grow = 0;
  for (const Article& a : articles)
    grow += a.messageId.size() + a.subject.size() + (a.references ? a.references->size() : 6) + 64;
  out.reserve(content.size() + groupName.size() + grow + 32);
  std::optional<int32_t> fileNumber;
  size_t i = 0;
  for (; i < lines.size(); ++i) {
    if (isEmptyLine(lines[i])) {
      ++i;
      break;
    }
    GroupLine g = parseGroupLine(lines[i]);
    if (!fileNumber && g.name == groupName && g.fileNumber) {
      fileNumber = g.fileNumber;
      appendMadeLine(out, formatGroupLine(g.name, *g.fileNumber, addCount(g.count.value_or(0), kept)));
    } else {
      out += lines[i];
    }
  }
  if (!fileNumber) {
    fileNumber = groupNumber;
    appendMadeLine(out, formatGroupLine(groupName, groupNumber, addCount(0, kept)));
  }
  appendMadeLine(out, "\n");
  for (; i < lines.size(); ++i) out += lines[i];
  for (const Article& a : articles)
    if (!a.messageId.empty()) appendMadeLine(out, formatArticleLine(*fileNumber, a));
  return out;
}

void pruneListFiles(const std::string& folder, const std::vector<HandheldGroup>& handheld) {
  replaceSetList(folder, pruneSetList(readListFile(folder, kSetList), handheld));
  replaceSortList(folder, pruneSortList(readListFile(folder, kSortList), handheld));
}

void resetGroupHistory(const std::string& folder, const std::vector<GroupEntry>& table) {
  for (const GroupEntry& row : table) {
    if (!row.fromConfig || row.config.disabled || row.config.leaveOldMessages()) continue;
    replaceSortList(folder, resetSortList(readListFile(folder, kSortList), row.config.name));
  }
}

void loadGroupHistory(const std::string& folder, GroupEntry& row) {
  row.history = historyFromSortList(readListFile(folder, kSortList), row.config.name);
}

void appendGroupHistory(const std::string& folder, const std::string& groupName,
                        int32_t groupNumber, const std::vector<Article>& articles) {
  replaceSortList(folder, appendToSortList(readListFile(folder, kSortList), groupName,
                                           groupNumber, articles));
}

std::string lastArticleFilePath(const std::string& userFolder) {
  return userFolder + "Zennet\\" + kSetList;
}

void recordLastArticle(const std::string& path, const std::string& group,
                       const std::string& number) {
  std::string raw;
  const std::string aside = siblingFile(path, kTempList);
  // A read error keeps what was read before it; a file that does not open is made anew.
  if (!readWholeFile(path, raw) && raw.empty()) {
    replaceFile(path, setListWithLastArticle(std::string(), group, number), aside);
    return;
  }
  replaceFile(path, setListWithLastArticle(raw, group, number), aside);
  replaceFile(aside, raw);
}

std::optional<std::string> readLastArticle(const std::string& path, const std::string& group) {
  std::string raw;
  readWholeFile(path, raw);
  return lastArticleFromSetList(raw, group);
}

}  // namespace zn
