#include "conduit/store/list_files.h"

#include "conduit/store/list_format.h"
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

// The file named name in the folder of path.
std::string siblingFile(const std::string& path, const char* name) {
  size_t sep = path.find_last_of("\\/");
  return (sep == std::string::npos ? std::string() : path.substr(0, sep + 1)) + name;
}

}  // namespace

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

uint32_t takeBatchNumber(const std::string& folder) {
  const std::string syncFile = folder + "syncf.dat";
  std::string content;
  readWholeFile(syncFile, content, 64);  // the number is at its start; missing reads as 0
  const uint32_t batch = parseBatchFile(content);
  replaceFile(syncFile, asTextFile(formatBatchFile(batch + 1)));
  return batch;
}

// Only articles on the handheld are remembered: a remembered article counts as being on
// the handheld, and the download passes it over from then on. A walk that ended early,
// or articles that did not all arrive, leave the group's last article number as it was:
// the next HotSync fetches what this one did not.
void rememberStored(const std::string& folder, const std::string& setList,
                    const std::vector<StoredGroup>& groups) {
  for (const StoredGroup& g : groups) {
    const GroupEntry& row = *g.row;
    std::vector<Article> written;
    for (const Article& a : row.articles) {
      if (written.size() == g.written) break;
      if (a.hasRecordText) written.push_back(a);
    }
    appendGroupHistory(folder, row.config.name, row.groupNumber.value_or(0), written);
    if (g.complete && row.walkedTo) recordLastArticle(setList, row.config.name, *row.walkedTo);
  }
}

std::vector<PostedLine> readPostedList(FileSystem& files, const std::string& path,
                                       size_t maxBytes) {
  std::string content;
  readWholeFile(files, path, content, maxBytes);
  std::vector<PostedLine> lines;
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    if (std::optional<PostedLine> line = parsePostedLine(content.substr(start, end - start)))
      lines.push_back(std::move(*line));
    start = end + 1;
  }
  return lines;
}

void writePostedList(FileSystem& files, const std::string& path,
                     const std::vector<PostedLine>& lines) {
  std::string text;
  for (const PostedLine& line : lines) text += formatPostedLine(line);
  if (text.empty())
    files.remove(path);
  else
    replaceFile(files, path, asTextFile(text));
}

}  // namespace zn
