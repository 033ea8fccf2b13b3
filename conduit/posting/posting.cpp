// Posting the articles written on the handheld (ZNPosted).
#include "conduit/posting/posting.h"

#include <cstdio>
#include <ctime>
#include <deque>
#include <sstream>
#include <vector>

#include "conduit/context/progress.h"
#include "conduit/posting/outgoing.h"
#include "conduit/posting/server_choice.h"
#include "lib/base/files.h"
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

// Articles the server accepted whose ZNPosted records may still be on the handheld,
// because their removal failed or HotSync ended before ZNPosted was closed: posted.dat,
// one "<record ID> <fingerprint>" line each. Such a record is removed at the next HotSync
// instead of being posted a second time.
class AcceptedArticles {
 public:
  explicit AcceptedArticles(std::string path) : path_(std::move(path)) {
    std::string content;
    readWholeFile(path_, content, kMaxEntries * 40);
    std::istringstream in(content);
    std::string line;
    while (std::getline(in, line)) {
      unsigned long id = 0;
      unsigned long long print = 0;
      if (std::sscanf(line.c_str(), "%lu %llx", &id, &print) == 2)
        entries_.push_back(Entry{uint32_t(id), print});
    }
  }

  bool holds(const OutgoingArticle& a) const {
    for (const Entry& e : entries_)
      if (e == entryOf(a)) return true;
    return false;
  }
  // Remembered on the disk at once, before the record's removal.
  void add(const OutgoingArticle& a) {
    entries_.push_back(entryOf(a));
    while (entries_.size() > kMaxEntries) entries_.pop_front();
    save();
  }
  // The record is off the handheld for sure (removed, and ZNPosted closed).
  void forget(const OutgoingArticle& a) {
    for (auto it = entries_.begin(); it != entries_.end();)
      it = *it == entryOf(a) ? entries_.erase(it) : it + 1;
  }
  void save() const {
    if (entries_.empty()) {
      systemFiles().remove(path_);
      return;
    }
    std::string text;
    char line[40];
    for (const Entry& e : entries_) {
      std::snprintf(line, sizeof line, "%lu %016llx\n", static_cast<unsigned long>(e.id),
                    static_cast<unsigned long long>(e.print));
      text += line;
    }
    replaceFile(path_, asTextFile(text));
  }

 private:
  static constexpr size_t kMaxEntries = 1000;
  struct Entry {
    uint32_t id;
    unsigned long long print;
    bool operator==(const Entry& o) const { return id == o.id && print == o.print; }
  };
  // FNV-1a over the record's four texts.
  static Entry entryOf(const OutgoingArticle& a) {
    unsigned long long h = 14695981039346656037ull;
    for (const std::string* part : {&a.subject, &a.body, &a.newsgroup, &a.replyKey}) {
      for (unsigned char c : *part) h = (h ^ c) * 1099511628211ull;
      h = (h ^ 0u) * 1099511628211ull;
    }
    return Entry{a.recordId, h};
  }

  std::string path_;
  std::deque<Entry> entries_;
};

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
  AcceptedArticles accepted(ctx.conduitFile("posted.dat"));
  std::vector<const OutgoingArticle*> removed;
  for (const OutgoingArticle& article : waiting) {
    if (ctx.cancelRequested) break;
    if (accepted.holds(article)) {
      // Posted at an earlier HotSync; only its record stayed.
      if (sm.removeRecord(db, article.recordId) == 0) removed.push_back(&article);
      continue;
    }
    std::optional<std::string> references;
    if (auto key = parseReplyKey(article.replyKey))
      references = lookupReferences(ctx.conduitFile("sortlst.dat"), *key);
    std::string text = composeArticle(ctx.config, article, references, std::time(nullptr));
    if (ctx.cancelRequested) break;

    ServerChoice server = serverFor(ctx.table, ctx.config, article.newsgroup);
    conn.useServer(server.host, server.port, server.login);

    PostResult result = conn.post(text, [&] { return ctx.cancelRequested.load(); });
    if (result == PostResult::Accepted) {
      accepted.add(article);
      if (sm.removeRecord(db, article.recordId) == 0) removed.push_back(&article);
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
  if (sm.closeDatabase(db) == 0 && !removed.empty()) {
    for (const OutgoingArticle* a : removed) accepted.forget(*a);
    accepted.save();
  }
}

}  // namespace zn
