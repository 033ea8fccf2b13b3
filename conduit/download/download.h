// The worker's work: database preparation, posting, and the download of every newsgroup.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "conduit/context/sync_context.h"

namespace zn {

// Reads filters.dat beside zn.dat into ctx.filters. A missing file is no filters; a file
// that cannot be read is one log line, and the HotSync goes on without filters.
void loadFilters(SyncContext& ctx);

// 0, or the Sync Manager error that stopped the database preparation.
int32_t downloadNewsgroups(SyncContext& ctx);

// The bullet and blank that begin every subject taken from an article's header.
constexpr char kSubjectMarker[] = "\x95 ";
// The subject an article has on the handheld: the bullet and the header's subject, or
// "Unknown" without the bullet when the header has none.
std::string handheldSubject(const std::optional<std::string>& fromHeader);

}  // namespace zn
