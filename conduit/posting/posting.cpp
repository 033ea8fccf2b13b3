// Posting the articles written on the handheld (ZNPosted).
#include "conduit/posting/posting.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <optional>
#include <vector>

#include "conduit/context/progress.h"
#include "conduit/posting/outgoing.h"
#include "conduit/posting/server_choice.h"
#include "conduit/store/list_files.h"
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

// Every waiting record, all read before any is removed (records are then removed by ID as
// they are posted); nullopt when the user cancelled meanwhile.
std::optional<std::vector<OutgoingArticle>> readWaiting(SyncContext& ctx, uint8_t db) {
  std::vector<OutgoingArticle> waiting;
  for (uint32_t index = 0; index <= UINT16_MAX; ++index) {
    OutgoingArticle a;
    if (!readOutgoing(ctx.services.sync, db, uint16_t(index), a)) break;
    waiting.push_back(std::move(a));
    if (ctx.cancelRequested) return std::nullopt;
  }
  if (ctx.cancelRequested) return std::nullopt;
  return waiting;
}

void logError(HotSyncLog& log, const char* text) { log.addEntry(text, kLogError, 1); }

// The line for an article the server refused; false when no line fits: no reply, a cancel
// after the 340, or a send that did not go out whole. The record then stays, and with the
// dialogue out of step posting ends.
bool logRefusal(HotSyncLog& log, PostResult result) {
  switch (result) {
    case PostResult::BadHeader:
      logError(log, "Zennet - Couldn't post message to server, bad header error.");
      return true;
    case PostResult::OtherCode:
      logError(log, "Zennet - Couldn't post message to server");
      return true;
    case PostResult::Refused:
      logError(log, "Zennet - Couldn't post message to server.");
      return true;
    default:
      return false;
  }
}

// What posted.dat remembers of ZNPosted records, so that no article is posted twice: a
// record the server has (it accepted it, or had it already) whose removal may not have
// reached the handheld is removed at the next HotSync instead of being posted again; a
// record still waiting keeps the Message-ID chosen before its first POST, sent with every
// attempt, so that a server that took the article without its answer arriving here
// refuses it as a duplicate. An entry goes once its record is surely off the handheld
// (removed, and ZNPosted closed).
class PostedArticles {
 public:
  PostedArticles(FileSystem& files, std::string path) : files_(files), path_(std::move(path)) {
    for (PostedLine& line : readPostedList(files_, path_, (kMaxOthers + kMaxRecords) * kMaxLine)) {
      Entry e;
      e.accepted = line.accepted;
      e.messageId = std::move(line.messageId);
      put(Key{line.recordId, line.print}, std::move(e));
    }
  }

  // The entries of the records read from ZNPosted: each one without an entry is given a
  // Message-ID, and those are on the disk before the first POST. Entries of other records
  // (removed on the handheld, or not read this time) are kept, the newest kMaxOthers.
  void chooseMessageIds(const std::vector<OutgoingArticle>& waiting, const UserConfig& config,
                        std::time_t now) {
    bool chosen = false;
    for (const OutgoingArticle& a : waiting) {
      auto it = entries_.find(keyOf(a));
      if (it != entries_.end()) {
        it->second.current = true;
        continue;
      }
      // Should the system's random source fail, the article goes without a Message-ID of
      // its own, as before, and the next HotSync chooses one.
      if (std::optional<std::string> id = newMessageId(config, now)) {
        Entry e;
        e.messageId = *id;
        e.current = true;
        put(keyOf(a), std::move(e));
        chosen = true;
      }
    }
    if (chosen) save();
  }

  // The server has this article: its record is removed instead of posted.
  bool accepted(const OutgoingArticle& a) const {
    auto it = entries_.find(keyOf(a));
    return it != entries_.end() && it->second.accepted;
  }
  // The Message-ID chosen for the article; empty when none was.
  std::string messageId(const OutgoingArticle& a) const {
    auto it = entries_.find(keyOf(a));
    return it == entries_.end() ? std::string() : it->second.messageId;
  }
  // Remembered on the disk at once, before the record's removal.
  void markAccepted(const OutgoingArticle& a) {
    auto it = entries_.find(keyOf(a));
    if (it == entries_.end()) {
      Entry e;
      e.current = true;
      it = put(keyOf(a), std::move(e));
    }
    it->second.accepted = true;
    save();
  }
  // The record is off the handheld for sure (removed, and ZNPosted closed).
  void forget(const OutgoingArticle& a) { entries_.erase(keyOf(a)); }

  void save() {
    // Beyond the records of this HotSync, only the newest kMaxOthers entries stay.
    std::vector<const std::pair<const Key, Entry>*> order;
    for (const auto& kv : entries_) order.push_back(&kv);
    std::sort(order.begin(), order.end(),
              [](const auto* a, const auto* b) { return a->second.order < b->second.order; });
    size_t others = 0;
    for (const auto* kv : order) others += kv->second.current ? 0 : 1;
    std::vector<PostedLine> lines;
    for (const auto* kv : order) {
      const Entry& e = kv->second;
      if (!e.current && others > kMaxOthers) {
        --others;
        continue;
      }
      lines.push_back(PostedLine{kv->first.id, kv->first.print, e.accepted,
                                 e.accepted ? std::string() : e.messageId});
    }
    writePostedList(files_, path_, lines);
  }

 private:
  static constexpr size_t kMaxOthers = 1000;
  static constexpr size_t kMaxRecords = 65536;  // ZNPosted's record indexes
  static constexpr size_t kMaxLine = 300;       // "waiting", two numbers and 250 octets
  struct Key {
    uint32_t id;
    unsigned long long print;
    bool operator<(const Key& o) const { return id != o.id ? id < o.id : print < o.print; }
  };
  struct Entry {
    std::string messageId;  // the chosen one; no longer written once accepted
    bool accepted = false;
    bool current = false;  // the record was read from ZNPosted this HotSync
    uint64_t order = 0;    // older entries first
  };
  // The record ID and FNV-1a over the record's four texts.
  static Key keyOf(const OutgoingArticle& a) {
    unsigned long long h = 14695981039346656037ull;
    for (const std::string* part : {&a.subject, &a.body, &a.newsgroup, &a.replyKey}) {
      for (unsigned char c : *part) h = (h ^ c) * 1099511628211ull;
      h = (h ^ 0u) * 1099511628211ull;
    }
    return Key{a.recordId, h};
  }
  std::map<Key, Entry>::iterator put(const Key& key, Entry e) {
    e.order = next_++;
    return entries_.insert_or_assign(key, std::move(e)).first;
  }

  FileSystem& files_;
  std::string path_;
  std::map<Key, Entry> entries_;
  uint64_t next_ = 0;
};

}  // namespace

void postOutgoing(SyncContext& ctx, FileSystem& files) {
  SyncManager& sm = ctx.services.sync;
  uint8_t db = 0;
  if (sm.openDatabase("ZNPosted", 0, kOpenMode, db) != 0) return;

  std::optional<std::vector<OutgoingArticle>> read = readWaiting(ctx, db);
  if (!read) {
    sm.closeDatabase(db);
    return;
  }
  const std::vector<OutgoingArticle>& waiting = *read;
  if (!waiting.empty()) {
    const int32_t count = clampToInt32(int64_t(waiting.size()));
    ctx.services.progress.setProgress(count, "Posting outgoing messages...");
  }

  NntpConnection& conn = *ctx.connection;
  PostedArticles posted(files, ctx.conduitFile("posted.dat"));
  // Each article's Message-ID is chosen once, and is on the disk before its first POST:
  // whatever becomes of that attempt, every later one sends the same.
  posted.chooseMessageIds(waiting, ctx.config, std::time(nullptr));

  std::vector<const OutgoingArticle*> removed;
  for (const OutgoingArticle& article : waiting) {
    if (ctx.cancelRequested) break;
    if (posted.accepted(article)) {
      // Posted at an earlier HotSync; only its record stayed.
      if (sm.removeRecord(db, article.recordId) == 0) removed.push_back(&article);
      continue;
    }
    std::optional<std::string> references;
    if (auto key = parseReplyKey(article.replyKey))
      references = lookupReferences(ctx.conduitFile("sortlst.dat"), *key);
    std::string text = composeArticle(ctx.config, article, references, std::time(nullptr),
                                      posted.messageId(article));
    if (ctx.cancelRequested) break;

    ServerChoice server = serverFor(ctx.table, ctx.config, article.newsgroup);
    conn.useServer(server.host, server.port, server.login);

    PostResult result = conn.post(text, [&] { return ctx.cancelRequested.load(); });
    // A duplicate: the server took this article at an earlier attempt whose answer never
    // came here. It is posted as much as an accepted one, and nothing is logged.
    if (result == PostResult::Accepted || result == PostResult::Duplicate) {
      posted.markAccepted(article);
      if (sm.removeRecord(db, article.recordId) == 0) removed.push_back(&article);
      if (!ctx.cancelRequested) ctx.services.progress.stepProgress();
    } else if (!logRefusal(ctx.services.log, result)) {
      break;
    }
  }
  if (sm.closeDatabase(db) == 0 && !removed.empty()) {
    for (const OutgoingArticle* a : removed) posted.forget(*a);
    posted.save();
  }
}

}  // namespace zn
