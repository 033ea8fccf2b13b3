// The conduit's list files on disk: sortlst.dat (remembered articles), zensetlst.dat (the
// last article number of each newsgroup) and templst.dat beside them.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "conduit/sync_context.h"

namespace zn {

void pruneListFiles(SyncContext& ctx);
void resetGroupHistory(SyncContext& ctx);
void loadGroupHistory(SyncContext& ctx, GroupEntry& row);
void appendGroupHistory(SyncContext& ctx, const std::string& groupName, int32_t groupNumber,
                        const std::vector<Article>& articles);

// zensetlst.dat.
std::string lastArticleFilePath(const std::string& userFolder);  // userFolder + "Zennet\zensetlst.dat"
// Sets the group's number; the old content stays beside the file in templst.dat.
void recordLastArticle(const std::string& path, const std::string& group, const std::string& number);
std::optional<std::string> readLastArticle(const std::string& path, const std::string& group);

}  // namespace zn
