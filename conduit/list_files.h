// The remembered-article files sortlst.dat, templst.dat and the tidying of zensetlst.dat.
#pragma once
#include <string>
#include <vector>

#include "conduit/sync_context.h"

namespace zn {

void pruneListFiles(SyncContext& ctx);
void resetGroupHistory(SyncContext& ctx);
void loadGroupHistory(SyncContext& ctx, GroupEntry& row);
void appendGroupHistory(SyncContext& ctx, const std::string& groupName, int32_t groupNumber,
                        const std::vector<Article>& articles);

}  // namespace zn
