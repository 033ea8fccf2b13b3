#include "conduit/sync/store_steps.h"

#include "conduit/store/handheld_db.h"
#include "conduit/store/list_files.h"
#include "nntp/connection.h"

namespace zn {

namespace {

// The connection of posting and download ends with the synchronization.
void closeNewsConnection(NntpConnection* connection) {
  if (connection) connection->close();
}

int32_t writeArticlesAndRemember(SyncContext& ctx) {
  std::vector<StoredGroup> stored;
  const int32_t error =
      writeArticles(ctx.services.sync, ctx.services.log, ctx.batchNumber, ctx.table, stored);
  if (!error) rememberStored(ctx.conduitFolder(), lastArticleFilePath(ctx.userFolder), stored);
  return error;
}

}  // namespace

void readHandheldGroups(SyncContext& ctx) {
  ctx.handheldUnread = !readHandheldGroups(ctx.services.sync, ctx.services.log, ctx.handheld);
}

int32_t writeArticlesAndCounts(SyncContext& ctx) {
  int32_t result = ctx.workerResult.load();
  if (result == 0) result = writeArticlesAndRemember(ctx);
  // Counts that were missing at the start are all taken from what ZNSecondary now holds,
  // articles of a newsgroup lost from ZNMain earlier included. If it cannot be read now,
  // ZNNumbers stays empty for the next synchronization to count.
  if (result == 0 && ctx.countsRebuilt) result = countArticlesAgain(ctx.services.sync, ctx.table);
  if (result == 0) result = writeGroupCounts(ctx.services.sync, ctx.services.log, ctx.table);
  closeNewsConnection(ctx.connection.get());
  return result;
}

}  // namespace zn
