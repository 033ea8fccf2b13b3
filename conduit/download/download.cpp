// The worker's work: prepare the handheld databases, post, then download each newsgroup
// from its newest article backwards.
#include "conduit/download/download.h"

#include <atomic>
#include <cstdio>
#include <set>
#include <vector>

#include "conduit/context/progress.h"
#include "conduit/posting/posting.h"
#include "conduit/posting/server_choice.h"
#include "conduit/store/handheld_db.h"
#include "conduit/store/handheld_records.h"
#include "conduit/store/list_files.h"
#include "lib/base/numbers.h"
#include "lib/base/system.h"
#include "nntp/connection.h"
#include "sdk/hotsync/services.h"
#include "text/header_fields.h"
#include "text/mime.h"

namespace zn {

namespace {

std::string progressText(const std::string& group, int32_t shown, int32_t max) {
  char numbers[32];
  std::snprintf(numbers, sizeof numbers, " %ld/%ld", long(shown), long(max));
  return "Downloading " + group + numbers;
}

// The run state that carries over from one newsgroup to the next.
struct Budget {
  int32_t free = 0;
  int32_t reserve = 10000;
};

bool knownArticle(const GroupEntry& row, const std::string& messageId) {
  for (const Article& h : row.history)
    if (h.messageId == messageId) return true;
  return false;
}

struct WalkEnd {
  int32_t taken = 0;
  int32_t filtered = 0;  // passed over after HEAD by a filter
  // The walk reached its limit, the last seen or a known article, or found no earlier
  // article; not after a cancel, low memory or a lost connection.
  bool normal = false;
};

// What the walk of one newsgroup works with: the connection, the progress window, the
// log, the cancel flag, which it also raises when the connection is lost, and the filters.
struct Walker {
  NntpConnection& conn;
  SyncProgress& progress;
  HotSyncLog& log;
  std::atomic<bool>& cancelRequested;
  const FilterSet& filters;
};

// With filters, a newsgroup's walk examines (fetches the header of) at most this many
// articles for each one it may take, so that a newsgroup flooded with filtered articles
// costs a bounded number of HEADs.
constexpr int64_t kExaminedPerMessage = 4;

// Why the walk of a newsgroup stops before its next article.
enum class StopReason { None, Limit, LastSeen, LowMemory, KnownRun, Cancelled };

// The walk of one selected newsgroup from its newest existing article down: LAST steps to
// each earlier article, which is fetched (HEAD, then BODY) and taken while no stop rule
// holds. Cancelling is checked between the steps.
class GroupWalk {
 public:
  GroupWalk(const Walker& w, GroupEntry& row, const std::optional<std::string>& lastSeen,
            Budget& budget)
      : w_(w), conn_(w.conn), row_(row), g_(row.config), lastSeen_(lastSeen), budget_(budget),
        filtering_(w.filters.appliesIn(row.config.name)) {}

  WalkEnd run(const std::string& newest);

 private:
  // What fetching the current article came to.
  enum class Fetch { Taken, Known, Filtered, Unavailable, Lost, Cancelled };

  StopReason stopReason() const;
  Fetch fetchArticle();
  void take(Article a);
  bool cancelled() const { return w_.cancelRequested.load(); }
  // LAST found no earlier article (normal), or its reply never came.
  WalkEnd noEarlier();

  const Walker& w_;
  NntpConnection& conn_;
  GroupEntry& row_;
  const GroupConfig& g_;
  const std::optional<std::string>& lastSeen_;
  Budget& budget_;
  std::string current_;
  const bool filtering_;
  int32_t examined_ = 0, duplicateRun_ = 0, shown_ = 1;
  int64_t heads_ = 0;  // every HEAD sent
  bool passedOver_ = false;
  WalkEnd end_;
};

StopReason GroupWalk::stopReason() const {
  if (examined_ >= g_.maxMessages) return StopReason::Limit;
  if (filtering_ && heads_ >= kExaminedPerMessage * g_.maxMessages) return StopReason::Limit;
  if (lastSeen_ && *lastSeen_ == current_) return StopReason::LastSeen;
  if (budget_.free < budget_.reserve) return StopReason::LowMemory;
  // Known articles in a row end the walk, except in a "new messages only" group: its
  // walk goes on to the last seen article (or its limit), since an article an earlier
  // HotSync could not store may lie below them.
  if (duplicateRun_ > 3 && !g_.newMessagesOnly()) return StopReason::KnownRun;
  if (cancelled()) return StopReason::Cancelled;
  return StopReason::None;
}

WalkEnd GroupWalk::noEarlier() {
  // A connection that failed, or that a body's resynchronisation could not make again,
  // or a server fault at LAST cut the walk short.
  end_.normal = conn_.connected() && !conn_.receiveFailed() && !conn_.previousRefused();
  return end_;
}

WalkEnd GroupWalk::run(const std::string& newest) {
  conn_.setFirstCallPending(true);
  current_ = newest;
  if (!conn_.previousArticle(current_)) return noEarlier();
  for (;;) {
    switch (stopReason()) {
      case StopReason::None:
        break;
      case StopReason::LowMemory:
        w_.log.addEntry("Zennet - Did not download capacity, low mem on Palm", kLogError, 1);
        return end_;
      case StopReason::Cancelled:
        return end_;
      case StopReason::Limit:
      case StopReason::LastSeen:
      case StopReason::KnownRun:
        end_.normal = true;
        return end_;
    }
    if (!passedOver_) w_.progress.setPendingText(progressText(g_.name, shown_, g_.maxMessages));

    switch (fetchArticle()) {
      case Fetch::Lost:
      case Fetch::Cancelled:
        return end_;
      case Fetch::Unavailable:  // cancelled or expired since LAST found it: not counted
        break;
      case Fetch::Filtered:  // not counted toward the maximum: a wanted one takes its place
        ++end_.filtered;
        break;
      case Fetch::Known:
        ++examined_;
        ++duplicateRun_;
        passedOver_ = true;
        break;
      case Fetch::Taken:
        ++end_.taken;
        if (cancelled()) return end_;
        w_.progress.stepProgress();
        ++shown_;
        ++examined_;
        break;
    }
    if (!conn_.previousArticle(current_)) return noEarlier();
  }
}

GroupWalk::Fetch GroupWalk::fetchArticle() {
  std::optional<std::string> block = conn_.fetchHeaders();
  ++heads_;
  if (cancelled()) return Fetch::Cancelled;
  if (!block && conn_.articleUnavailable()) return Fetch::Unavailable;
  std::optional<std::string> messageId;
  if (block) messageId = headerMessageId(*block);
  if (g_.leaveOldMessages() && messageId) {
    if (knownArticle(row_, *messageId)) return Fetch::Known;
    passedOver_ = false;
  }
  duplicateRun_ = 0;

  std::string from, subject, date;
  std::optional<std::string> references;
  if (block) {
    from = decodeHeaderText(headerFrom(*block));
    std::optional<std::string> rawSubject = headerSubject(*block);
    if (rawSubject) rawSubject = decodeHeaderText(*rawSubject);
    subject = handheldSubject(rawSubject);
    if (filtering_ && w_.filters.matches(g_.name, rawSubject.value_or(""), from))
      return Fetch::Filtered;
    date = headerDate(*block);
    references = headerReferences(*block);
  }
  if (cancelled()) return Fetch::Cancelled;
  const std::string recordHead = "Sender: " + from + "\nSubject: %\nDate: " + date + "\n\n";
  // "Maximum Size" may be set above what one handheld record holds: the body is then
  // cut where the record is full, as at the newsgroup's own limit.
  const size_t room = articleBodyRoom(subject, recordHead);
  conn_.setBodyLimit(g_.maxSize > 0 && size_t(g_.maxSize) > room ? int32_t(room) : g_.maxSize);
  // A HEAD that found the connection lost (closed, or silent past the time-out) ends the
  // walk: BODY would only wait for a time-out of its own.
  std::optional<std::string> body;
  if (block || !conn_.receiveFailed())
    body = conn_.fetchBody(current_, g_.name,
                           block && multipartBody(*block) ? BodyKind::Multipart : BodyKind::Text);
  if (cancelled()) return Fetch::Cancelled;
  if (!body && conn_.articleUnavailable()) return Fetch::Unavailable;
  if (!block || !body || !messageId) {
    w_.log.addEntry("Zennet - Connection lost during transfer.", kLogError, 1);
    w_.cancelRequested = true;
    return Fetch::Lost;
  }
  Article a;
  a.subject = subject;
  a.messageId = *messageId;
  a.references = references;
  a.hasRecordText = true;
  a.recordSubject = subject;
  // Made anew from both parts, so that the record held until the end of the synchronization
  // has no spare capacity left from the decoding.
  const std::string text = decodeBody(*block, *body, conn_.bodyCutOff());
  a.recordBody = recordHead + text;
  take(std::move(a));
  return Fetch::Taken;
}

// The article joins the newsgroup's new articles, and the handheld's memory budget
// shrinks by its record.
void GroupWalk::take(Article a) {
  budget_.reserve = clampToInt32(budget_.reserve + int64_t(a.subject.size()) + 2);
  budget_.free = clampToInt32(budget_.free - (int64_t(a.recordSubject.size()) +
                                              int64_t(a.recordBody.size()) + 3));
  row_.articles.push_back(std::move(a));
}

// The worker's preparation of the handheld databases: the batch number and its marker,
// the counts, and the free memory the download may use. 0, or the Sync Manager's error.
int32_t prepareDatabases(SyncContext& ctx, Budget& budget) {
  SyncManager& sm = ctx.services.sync;
  ctx.batchNumber = takeBatchNumber(ctx.conduitFolder());
  if (int32_t err = writeBatchMarker(sm, ctx.services.log, ctx.batchNumber)) return err;
  if (int32_t err = readGroupCounts(sm, ctx.services.log, ctx.handheld, ctx.countsRebuilt))
    return err;
  budget.free = freeHandheldMemory(sm);
  return 0;
}

// The news connection from one newsgroup to the next. A connection found closed outside an
// article's transfer (posting, GROUP, STAT, LAST) is made again for the next newsgroup that
// needs it, once per newsgroup. A server whose connection could not be made again
// (refused, no greeting, a failed TLS handshake or login) has stopped answering: its later
// newsgroups go on as for an unreachable server, without another attempt that would only
// cost another time-out.
class NewsLink {
 public:
  explicit NewsLink(SyncContext& ctx)
      : ctx_(ctx), conn_(*ctx.connection), lost_(conn_.receiveFailed()) {}

  // The newsgroup's server, connected: false (logged) when it cannot be reached.
  bool open(const ServerChoice& server);
  // GROUP, asked again once on a connection made again when it was found closed.
  GroupSelection select(const std::string& group, const std::optional<std::string>& lastSeen);
  // After a newsgroup: whether its connection was found closed.
  void setLost(bool lost) { lost_ = lost; }

 private:
  bool reopen();
  void unreachable(const std::string& host);

  SyncContext& ctx_;
  NntpConnection& conn_;
  bool lost_;
  bool reopened_ = false;
  std::set<std::string> ended_;
};

bool NewsLink::reopen() {
  const std::string host = conn_.currentServer().value_or("");
  if (conn_.connect(host, conn_.currentPort(), conn_.currentLogin())) return true;
  conn_.close();
  ended_.insert(host);
  return false;
}

void NewsLink::unreachable(const std::string& host) {
  if (!ctx_.config.server.empty())
    ctx_.services.log.addFormattedEntry(kLogError, 1,
                                        "Zennet - Failed to form connection to server %s.", host);
}

bool NewsLink::open(const ServerChoice& server) {
  reopened_ = false;
  if (ended_.count(server.host)) {
    unreachable(server.host);
    return false;
  }
  if (lost_ && conn_.currentServer() == server.host) {
    lost_ = false;
    reopened_ = true;
    if (!reopen()) {
      unreachable(server.host);
      return false;
    }
  }
  lost_ = false;
  conn_.useServer(server.host, server.port, server.login);
  if (!conn_.connected()) {
    unreachable(conn_.currentServer().value_or(""));
    return false;
  }
  return true;
}

GroupSelection NewsLink::select(const std::string& group,
                                const std::optional<std::string>& lastSeen) {
  GroupSelection sel = conn_.selectGroup(group, lastSeen);
  if (conn_.receiveFailed() && !reopened_) {
    reopened_ = true;
    sel = reopen() ? conn_.selectGroup(group, lastSeen) : GroupSelection{};
  }
  return sel;
}

// Selects one newsgroup on its server's open connection and walks it.
void downloadGroup(SyncContext& ctx, NewsLink& link, const Walker& walker, GroupEntry& row,
                   Budget& budget, const std::string& lastArticles) {
  const GroupConfig& g = row.config;
  NntpConnection& conn = walker.conn;
  loadGroupHistory(ctx.conduitFolder(), row);
  row.articles.clear();  // grows as articles arrive: maxMessages may be huge
  std::optional<std::string> lastSeen;
  if (g.newMessagesOnly()) lastSeen = readLastArticle(lastArticles, g.name);
  if (ctx.cancelRequested) return;

  GroupSelection sel = link.select(g.name, lastSeen);
  if (sel.result != GroupSelection::kSelected) {
    const char* line = sel.result == GroupSelection::kNoNewArticles
                           ? "Zennet - Newsgroup %s has no NEW messages."
                       : sel.result == GroupSelection::kAuthRequired
                           ? "Zennet - Newsgroup %s requires authentification. (login/pw?)"
                           : "Zennet - Could not open newsgroup %s.";
    ctx.services.log.addFormattedEntry(kLogError, 1, line, g.name);
    row.newCount = 0;
    row.totalCount = 0;
    link.setLost(conn.receiveFailed());
    return;
  }
  if (!ctx.cancelRequested)
    ctx.services.progress.setProgress(g.maxMessages, progressText(g.name, 1, g.maxMessages));

  WalkEnd end = GroupWalk(walker, row, lastSeen, budget).run(sel.startNumber);
  if (end.normal) row.walkedTo = sel.lastNumber;
  if (end.filtered > 0) {
    char line[64];
    std::snprintf(line, sizeof line, "Zennet - %ld articles filtered out of newsgroup ",
                  long(end.filtered));
    ctx.services.log.addEntry(line + g.name + ".", kLogInfo, 0);
  }
  link.setLost(!conn.connected() || conn.receiveFailed());
  if (!ctx.cancelRequested && g.maxMessages > end.taken)
    ctx.services.progress.stepProgressBy(g.maxMessages - end.taken);
  row.newCount = end.taken;
  row.totalCount = end.taken;
}

}  // namespace

std::string handheldSubject(const std::optional<std::string>& fromHeader) {
  return fromHeader ? kSubjectMarker + *fromHeader : "Unknown";
}

void loadFilters(SyncContext& ctx) {
  const std::string path = ctx.conduitFile("filters.dat");
  std::vector<FilterRule> rules;
  if (readFilters(path, rules) == FiltersRead::Unreadable)
    ctx.services.log.addFormattedEntry(kLogInfo, 0, "Zennet - Could not read filters file (%s)",
                                       path);
  ctx.filters = FilterSet(rules);
}

int32_t downloadNewsgroups(SyncContext& ctx) {
  Budget budget;
  if (int32_t err = prepareDatabases(ctx, budget)) return err;
  postOutgoing(ctx);
  NewsLink link(ctx);
  const Walker walker{*ctx.connection, ctx.services.progress, ctx.services.log,
                      ctx.cancelRequested, ctx.filters};
  const std::string lastArticles = lastArticleFilePath(ctx.userFolder);
  for (GroupEntry& row : ctx.table) {
    if (row.config.disabled) continue;
    if (ctx.cancelRequested) break;
    const GroupConfig& g = row.config;
    if (!link.open(g.useAlternateServer() ? alternateServer(g) : defaultServer(ctx.config)))
      continue;
    downloadGroup(ctx, link, walker, row, budget, lastArticles);
  }
  return 0;
}

}  // namespace zn
