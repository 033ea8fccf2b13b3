// The readers of sortlst.dat, zensetlst.dat, syncf.dat and the handheld's records, on any
// bytes: no crash, no overrun, and what the program writes reads back the same.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "conduit/store/grouping.h"
#include "conduit/store/handheld_records.h"
#include "conduit/store/list_format.h"
#include "sdk/hotsync/services.h"
#include "tests/support/idle_services.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

bool plainText(const std::string& s) {
  return s.find_first_of("\"\n\r") == std::string::npos;
}

bool plainToken(const std::string& s) {
  return !s.empty() && s.find_first_of(" \t\n\r\v\f\"") == std::string::npos;
}

// An article line the program wrote reads back as the article it was written from.
void checkRoundTrip(const zn::Article& a) {
  if (!plainToken(a.messageId) || !plainText(a.subject)) return;
  if (a.references && (!plainText(*a.references) || *a.references == "(null)")) return;
  std::string line = zn::formatArticleLine(a.sequence, a);
  if (line.size() >= zn::kHistoryLineBuffer) return;
  zn::ArticleLine back = zn::parseArticleLine(line);
  check(back.fileNumber == a.sequence);
  check(back.article.threadId == a.threadId && back.article.threadPos == a.threadPos);
  check(back.article.messageId == a.messageId && back.article.subject == a.subject);
  check(back.article.references == a.references);
}

// Lines as a C line reader with a buffer of bufferSize bytes, reading a text file, sees
// them, one character at a time.
std::vector<std::string> referenceLines(const std::string& content, size_t bufferSize) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < content.size(); ++i) {
    if (content[i] == '\r' && i + 1 < content.size() && content[i + 1] == '\n') continue;
    line.push_back(content[i]);
    if (content[i] == '\n' || line.size() + 1 >= bufferSize) {
      lines.push_back(line);
      line.clear();
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  // Handheld records and syncf.dat.
  zn::HandheldGroup g = zn::decodeGroupRecord(bytes.data(), std::min<size_t>(bytes.size(), 256));
  check(g.name.size() <= 256 && g.groupNumber >= 0);
  check(zn::decodeCountRecord(bytes.data(), std::min<size_t>(bytes.size(), 15)) >= 0);
  (void)zn::parseBatchFile(bytes);

  check(zn::splitLines(bytes, zn::kListLineBuffer) == referenceLines(bytes, zn::kListLineBuffer));
  check(zn::splitLines(bytes, 2 + mode % 16) == referenceLines(bytes, 2 + mode % 16));

  // The list files: every reader and every rewrite.
  std::vector<zn::HandheldGroup> handheld;
  for (const std::string& line : zn::splitLines(bytes, zn::kListLineBuffer)) {
    zn::GroupLine gl = zn::parseGroupLine(line);
    if (gl.fileNumber && handheld.size() < 30)
      handheld.push_back(zn::HandheldGroup{gl.name, *gl.fileNumber, gl.count.value_or(0), false});
    (void)zn::firstToken(line);
  }
  std::string name = handheld.empty() ? std::string("g") : handheld[mode % handheld.size()].name;
  std::vector<zn::Article> history = zn::historyFromSortList(bytes, name);
  for (const zn::Article& a : history) checkRoundTrip(a);
  std::vector<zn::Article> fresh;
  for (const std::string& line : zn::splitLines(bytes, zn::kHistoryLineBuffer)) {
    zn::Article a = zn::parseArticleLine(line).article;
    checkRoundTrip(a);
    if (fresh.size() < 64) fresh.push_back(a);
  }

  std::string pruned = zn::pruneSortList(bytes, handheld);
  (void)zn::pruneSetList(bytes, handheld);
  std::string reset = zn::resetSortList(bytes, name);
  check(zn::historyFromSortList(reset, name).empty());

  zntest::YieldOnlySyncManager sync;
  std::vector<zn::Article> placed = zn::assignThreads(fresh, history, mode, sync);
  check(placed.size() == fresh.size());
  size_t withId = 0;
  for (const zn::Article& a : placed)
    if (!a.messageId.empty()) ++withId;

  (void)zn::appendToSortList(bytes, name, mode, placed);

  // A history written anew reads back as the articles written, when their texts are ones
  // the line format can carry.
  bool carried = plainToken(name);
  std::vector<zn::Article> kept;
  for (const zn::Article& a : placed) {
    if (a.messageId.empty()) continue;
    if (!plainToken(a.messageId) || !plainText(a.subject) ||
        (a.references && (!plainText(*a.references) || *a.references == "(null)")) ||
        zn::formatArticleLine(7, a).size() >= zn::kListLineBuffer - 1)
      carried = false;
    kept.push_back(a);
  }
  if (carried) {
    std::vector<zn::Article> back =
        zn::historyFromSortList(zn::appendToSortList("", name, 7, placed), name);
    check(back.size() == kept.size());
    for (size_t i = 0; i < back.size(); ++i) {
      check(back[i].messageId == kept[i].messageId && back[i].subject == kept[i].subject);
      check(back[i].threadId == kept[i].threadId && back[i].threadPos == kept[i].threadPos);
      check(back[i].sequence == kept[i].sequence && back[i].references == kept[i].references);
    }
  }
  (void)pruned;
  return 0;
}
