// The worker's work: prepare the handheld databases, post, then download each newsgroup
// from its newest article backwards.
#include "conduit/download/download.h"

#include <atomic>
#include <cstdio>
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
  std::optional<std::string> body = conn_.fetchBody(
      current_, g_.name, block && multipartBody(*block) ? BodyKind::Multipart : BodyKind::Text);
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
  a.recordBody = recordHead + decodeBody(*block, *body, conn_.bodyCutOff());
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
  SyncManager& sm = ctx.services.sync;
  ctx.batchNumber = takeBatchNumber(ctx.conduitFolder());
  if (int32_t err = writeBatchMarker(sm, ctx.services.log, ctx.batchNumber)) return err;
  if (int32_t err = readGroupCounts(sm, ctx.services.log, ctx.handheld, ctx.countsRebuilt))
    return err;
  Budget budget;
  budget.free = freeHandheldMemory(sm);

  NntpConnection& conn = *ctx.connection;
  const std::string lastArticles = lastArticleFilePath(ctx.userFolder);
  postOutgoing(ctx);
  const Walker walker{conn, ctx.services.progress, ctx.services.log, ctx.cancelRequested,
                      ctx.filters};

  // A connection found closed outside an article's transfer (posting, GROUP, STAT, LAST)
  // is made again for the next newsgroup that needs it, once per newsgroup.
  bool lost = conn.receiveFailed();
  auto reopen = [&conn] {
    const std::string host = conn.currentServer().value_or("");
    conn.connect(host, conn.currentPort(), conn.currentLogin());
  };

  for (GroupEntry& row : ctx.table) {
    const GroupConfig& g = row.config;
    if (g.disabled) continue;
    if (ctx.cancelRequested) break;

    ServerChoice server = g.useAlternateServer() ? alternateServer(g) : defaultServer(ctx.config);
    bool reopened = false;
    if (lost && conn.currentServer() == server.host) {
      reopen();
      reopened = true;
    }
    lost = false;
    conn.useServer(server.host, server.port, server.login);
    if (!conn.connected()) {
      if (!ctx.config.server.empty())
        ctx.services.log.addFormattedEntry(kLogError, 1,
                                           "Zennet - Failed to form connection to server %s.",
                                           conn.currentServer().value_or(""));
      continue;
    }

    loadGroupHistory(ctx.conduitFolder(), row);
    row.articles.clear();  // grows as articles arrive: maxMessages may be huge
    std::optional<std::string> lastSeen;
    if (g.newMessagesOnly()) lastSeen = readLastArticle(lastArticles, g.name);
    if (ctx.cancelRequested) break;

    GroupSelection sel = conn.selectGroup(g.name, lastSeen);
    if (conn.receiveFailed() && !reopened) {
      reopen();
      reopened = true;
      sel = conn.connected() ? conn.selectGroup(g.name, lastSeen) : GroupSelection{};
    }
    if (sel.result != GroupSelection::kSelected) {
      const char* line = sel.result == GroupSelection::kNoNewArticles
                             ? "Zennet - Newsgroup %s has no NEW messages."
                         : sel.result == GroupSelection::kAuthRequired
                             ? "Zennet - Newsgroup %s requires authentification. (login/pw?)"
                             : "Zennet - Could not open newsgroup %s.";
      ctx.services.log.addFormattedEntry(kLogError, 1, line, g.name);
      row.newCount = 0;
      row.totalCount = 0;
      lost = conn.receiveFailed();
      continue;
    }
    if (!ctx.cancelRequested)
      ctx.services.progress.setProgress(g.maxMessages, progressText(g.name, 1, g.maxMessages));

    WalkEnd end = GroupWalk(walker, row, lastSeen, budget).run(sel.startNumber);
    const int32_t taken = end.taken;
    if (end.normal) row.walkedTo = sel.lastNumber;
    if (end.filtered > 0) {
      char line[64];
      std::snprintf(line, sizeof line, "Zennet - %ld articles filtered out of newsgroup ",
                    long(end.filtered));
      ctx.services.log.addEntry(line + g.name + ".", kLogInfo, 0);
    }
    lost = !conn.connected() || conn.receiveFailed();

    if (!ctx.cancelRequested && g.maxMessages > taken)
      ctx.services.progress.stepProgressBy(g.maxMessages - taken);
    row.newCount = taken;
    row.totalCount = taken;
    if (ctx.cancelRequested) break;
  }
  return 0;
}

}  // namespace zn
