// The values a synchronization carries from the handheld, the list files and the news
// server to the handheld databases: the pure format code reads and writes these alone.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lib/userconfig/userconfig.h"

namespace zn {

struct Article {
  std::string subject;
  // The article part of the handheld record: two strings, each stored without its NUL.
  bool hasRecordText = false;
  std::string recordSubject;
  std::string recordBody;
  std::optional<std::string> references;
  std::string messageId;
  int32_t threadId = 0;
  int32_t threadPos = 0;
  int32_t sequence = 0;
};

struct GroupEntry {
  GroupConfig config;
  std::optional<int32_t> groupNumber;
  bool fromConfig = true;
  int32_t newCount = 0;
  int32_t totalCount = 0;
  std::vector<Article> articles;  // newest first; grows as articles arrive
  std::vector<Article> history;
  // The last article number GROUP reported, once the group's walk has ended normally:
  // written to zensetlst.dat when the group's articles have reached the handheld.
  std::optional<std::string> walkedTo;
};

struct HandheldGroup {
  std::string name;
  int32_t groupNumber = 0;
  int32_t count = 0;
  bool groupBySubject = false;  // its ZNMain record carries the grouping flag
};

constexpr int kMaxTableRows = 30;

// What a newsgroup's articles leave to remember once they are surely on the handheld:
// the articles written (sortlst.dat: the first `written` of row->articles with record
// text, not a copy, so no article is held twice) and, when all arrived, the last article
// number.
struct StoredGroup {
  const GroupEntry* row;
  size_t written;
  bool complete;
};

}  // namespace zn
