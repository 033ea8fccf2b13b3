/*
 * Builds and destroys the context where NntpConnection is complete, as unique_ptr's deletion
 * requires.
 */
#include "conduit/sync_context.h"

#include "nntp/connection.h"

namespace zn {

SyncContext::SyncContext(SyncServices s)
    : services(s), connection(std::make_unique<NntpConnection>(s.net, s.log, s.clock)) {}

SyncContext::~SyncContext() = default;

}  // namespace zn
