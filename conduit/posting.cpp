// Posting the articles written on the handheld (ZNPosted).
#include <ctime>
#include <vector>

#include "conduit/download.h"
#include "conduit/outgoing.h"
#include "conduit/progress.h"
#include "conduit/server_choice.h"
#include "lib/base/numbers.h"
#include "lib/base/system.h"
#include "nntp/connection.h"
#include "sdk/hotsync/services.h"

namespace zn {

namespace {

constexpr uint16_t kRecordBuffer = 256;

// Reads record index whole: a record longer than the usual 256 bytes is read again
// with room for all of it, so that it is posted whole rather than cut.
bool readOutgoing(SyncManager& sm, uint8_t db, uint16_t index, OutgoingArticle& out) {
  std::vector<char> buf(kRecordBuffer);
  uint32_t id = 0, size = 0;
  if (sm.readRecordByIndex(db, index, buf.data(), kRecordBuffer, id, size) != 0) return false;
  if (size > kRecordBuffer) {
    uint16_t room = size > UINT16_MAX ? UINT16_MAX : uint16_t(size);
    buf.assign(room, 0);
    if (sm.readRecordByIndex(db, index, buf.data(), room, id, size) != 0) return false;
  }
  size_t held = size < buf.size() ? size : buf.size();
  out = parseOutgoingRecord(buf.data(), held, id);
  return true;
}

// The last enabled configured newsgroup of that name with an alternate server decides;
// otherwise the default server.
ServerChoice serverFor(const std::vector<GroupEntry>& table, const UserConfig& config,
                       const std::string& newsgroup) {
  const GroupConfig* alt = nullptr;
  for (const GroupEntry& row : table) {
    if (!row.fromConfig || row.config.disabled || row.config.name != newsgroup) continue;
    if (row.config.useAlternateServer()) alt = &row.config;
  }
  return alt ? alternateServer(*alt) : defaultServer(config);
}

void logError(HotSyncLog& log, const char* text) { log.addEntry(text, kLogError, 1); }

}  // namespace

void postOutgoing(SyncContext& ctx) {
  SyncManager& sm = ctx.services.sync;
  uint8_t db = 0;
  if (sm.openDatabase("ZNPosted", 0, kOpenMode, db) != 0) return;

  // Every waiting record is read first; records are then removed by ID as they are posted.
  std::vector<OutgoingArticle> waiting;
  for (uint32_t index = 0; index <= UINT16_MAX; ++index) {
    OutgoingArticle a;
    if (!readOutgoing(sm, db, uint16_t(index), a)) break;
    waiting.push_back(std::move(a));
    if (ctx.cancelRequested) {
      sm.closeDatabase(db);
      return;
    }
  }
  if (ctx.cancelRequested) {
    sm.closeDatabase(db);
    return;
  }
  if (!waiting.empty()) {
    const int32_t count = clampToInt32(int64_t(waiting.size()));
    ctx.services.progress.setProgress(count, "Posting outgoing messages...");
  }

  NntpConnection& conn = *ctx.connection;
  for (const OutgoingArticle& article : waiting) {
    if (ctx.cancelRequested) break;
    std::optional<std::string> references;
    if (auto key = parseReplyKey(article.replyKey))
      references = lookupReferences(ctx.conduitFile("sortlst.dat"), *key);
    std::string text = composeArticle(ctx.config, article, references, std::time(nullptr));
    if (ctx.cancelRequested) break;

    ServerChoice server = serverFor(ctx.table, ctx.config, article.newsgroup);
    conn.useServer(server.host, server.port, server.login);

    PostResult result = conn.post(text, [&] { return ctx.cancelRequested.load(); });
    if (result == PostResult::Accepted) {
      sm.removeRecord(db, article.recordId);
      if (!ctx.cancelRequested) ctx.services.progress.stepProgress();
    } else if (result == PostResult::BadHeader) {
      logError(ctx.services.log, "Zennet - Couldn't post message to server, bad header error.");
    } else if (result == PostResult::OtherCode) {
      logError(ctx.services.log, "Zennet - Couldn't post message to server");
    } else if (result == PostResult::Refused) {
      logError(ctx.services.log, "Zennet - Couldn't post message to server.");
    } else {
      // No reply, a cancel after the 340, or a send that did not go out whole: the
      // record stays, and with the dialogue out of step posting ends here.
      break;
    }
  }
  sm.closeDatabase(db);
}

}  // namespace zn
