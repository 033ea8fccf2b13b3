// Subject threads: which articles belong together, and the thread numbers of new articles.
#pragma once
#include <cstdint>
#include <vector>

#include "conduit/store/sync_types.h"

namespace zn {

class SyncManager;

// Whether a (a new article) and b (an earlier one, or a later new one) share a thread.
bool sameThread(const Article& a, const Article& b);

// Gives the new articles (newest first) threadId and threadPos against the group's
// history, and returns them in thread order. Yields one cycle to the Sync Manager before
// every comparison with a history entry.
std::vector<Article> assignThreads(std::vector<Article> articles,
                                   const std::vector<Article>& history, int32_t maxMessages,
                                   SyncManager& sync);

}  // namespace zn
