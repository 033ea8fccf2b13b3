// The conduit's list files on disk: sortlst.dat (remembered articles), zensetlst.dat (the
// last article number of each newsgroup), templst.dat beside them, and syncf.dat (the
// batch number).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "conduit/store/list_format.h"
#include "conduit/store/sync_types.h"

namespace zn {

class FileSystem;

// folder: the conduit's folder, the user's folder + "Zennet\", ending with its separator.

// Keeps in both files only the lines of the groups still on the handheld.
void pruneListFiles(const std::string& folder, const std::vector<HandheldGroup>& handheld);
// Empties the remembered articles of every enabled configured group that drops old messages.
void resetGroupHistory(const std::string& folder, const std::vector<GroupEntry>& table);
// Fills row.history with the group's remembered articles.
void loadGroupHistory(const std::string& folder, GroupEntry& row);
// Remembers the articles (those with a Message-ID) of the group.
void appendGroupHistory(const std::string& folder, const std::string& groupName,
                        int32_t groupNumber, const std::vector<Article>& articles);

// zensetlst.dat.
std::string lastArticleFilePath(const std::string& userFolder);  // userFolder + "Zennet\zensetlst.dat"
// Sets the group's number; the old content stays beside the file in templst.dat.
void recordLastArticle(const std::string& path, const std::string& group, const std::string& number);
std::optional<std::string> readLastArticle(const std::string& path, const std::string& group);

// posted.dat: its lines, malformed ones passed over (at most maxBytes are read); written
// whole, and removed when no line is left.
std::vector<PostedLine> readPostedList(FileSystem& files, const std::string& path,
                                       size_t maxBytes);
void writePostedList(FileSystem& files, const std::string& path,
                     const std::vector<PostedLine>& lines);

// syncf.dat: the batch number of this synchronization; the file keeps the next one.
uint32_t takeBatchNumber(const std::string& folder);

// Remembers what reached the handheld: each newsgroup's written articles, and its last
// article number when all of them arrived.
void rememberStored(const std::string& folder, const std::string& setList,
                    const std::vector<StoredGroup>& groups);

}  // namespace zn
