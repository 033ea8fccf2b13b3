// The worker's work: database preparation, posting, and the download of every newsgroup.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "conduit/sync_context.h"
#include "lib/base/files.h"

namespace zn {

// 0, or the Sync Manager error that stopped the database preparation.
int32_t downloadNewsgroups(SyncContext& ctx);
// Posts the articles of ZNPosted; files: where posted.dat is read and written.
void postOutgoing(SyncContext& ctx, FileSystem& files = systemFiles());

// The bullet and blank that begin every subject taken from an article's header.
constexpr char kSubjectMarker[] = "\x95 ";
// The subject an article has on the handheld: the bullet and the header's subject, or
// "Unknown" without the bullet when the header has none.
std::string handheldSubject(const std::optional<std::string>& fromHeader);

}  // namespace zn
