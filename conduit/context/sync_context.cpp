/*
 * Builds a context whose connection reports through its own newsEvents.
 */
#include "conduit/context/sync_context.h"

#include "nntp/connection.h"

namespace zn {

SyncContext::SyncContext(SyncServices s)
    : services(s),
      newsEvents(s.log),
      connection(std::make_unique<NntpConnection>(s.net, newsEvents, s.clock)) {}

// Defined where NntpConnection is complete, as unique_ptr needs to delete it.
SyncContext::~SyncContext() = default;

}  // namespace zn
