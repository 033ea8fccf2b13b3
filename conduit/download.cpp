// The worker's work: prepare the handheld databases, post, then download each newsgroup
// from its newest article backwards.
#include "conduit/download.h"

#include <atomic>
#include <cstdio>
#include <set>

#include "conduit/handheld_db.h"
#include "conduit/handheld_records.h"
#include "conduit/list_files.h"
#include "conduit/progress.h"
#include "conduit/server_choice.h"
#include "lib/base/numbers.h"
#include "lib/base/system.h"
#include "nntp/connection.h"
#include "nntp/mime.h"
#include "sdk/hotsync/services.h"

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
  // The walk reached its limit, the last seen or a known article, or found no earlier
  // article; not after a cancel, low memory or a lost connection.
  bool normal = false;
};

// What the walk of one newsgroup works with: the connection, the progress window, the
// log, and the cancel flag, which it also raises when the connection is lost.
struct Walker {
  NntpConnection& conn;
  SyncProgress& progress;
  HotSyncLog& log;
  std::atomic<bool>& cancelRequested;
};

// Walks one selected newsgroup from its newest existing article.
WalkEnd walkGroup(const Walker& w, GroupEntry& row, const std::optional<std::string>& lastSeen,
                  const std::string& newest, Budget& budget) {
  NntpConnection& conn = w.conn;
  SyncProgress& progress = w.progress;
  const GroupConfig& g = row.config;
  const int32_t max = g.maxMessages;
  auto cancelled = [&] { return w.cancelRequested.load(); };

  conn.setFirstCallPending(true);
  std::string current = newest;
  int32_t examined = 0, duplicateRun = 0, shown = 1;
  WalkEnd end;
  int32_t& taken = end.taken;
  bool passedOver = false;
  // LAST found no earlier article (normal), or its reply never came.
  auto noEarlier = [&] {
    // A connection that failed, or that a body's resynchronisation could not make again,
    // or a server fault at LAST cut the walk short.
    end.normal = conn.connected() && !conn.receiveFailed() && !conn.previousRefused();
    return end;
  };
  if (!conn.previousArticle(current)) return noEarlier();

  for (;;) {
    if (examined >= max) {
      end.normal = true;
      break;
    }
    if (lastSeen && *lastSeen == current) {
      end.normal = true;
      break;
    }
    if (budget.free < budget.reserve) {
      w.log.addEntry("Zennet - Did not download capacity, low mem on Palm", kLogError, 1);
      break;
    }
    // Known articles in a row end the walk, except in a "new messages only" group: its
    // walk goes on to the last seen article (or its limit), since an article an earlier
    // HotSync could not store may lie below them.
    if (duplicateRun > 3 && !g.newMessagesOnly()) {
      end.normal = true;
      break;
    }
    if (cancelled()) break;
    if (!passedOver) progress.setPendingText(progressText(g.name, shown, max));

    std::optional<std::string> block = conn.fetchHeaders();
    if (cancelled()) break;
    // Cancelled or expired since LAST found it: passed over, not counted.
    if (!block && conn.articleUnavailable()) {
      if (!conn.previousArticle(current)) return noEarlier();
      continue;
    }
    std::optional<std::string> messageId;
    if (block) messageId = headerMessageId(*block);
    if (cancelled()) break;

    if (g.leaveOldMessages() && messageId) {
      if (knownArticle(row, *messageId)) {
        ++examined;
        ++duplicateRun;
        passedOver = true;
        if (!conn.previousArticle(current)) return noEarlier();
        continue;
      }
      passedOver = false;
    }
    duplicateRun = 0;

    std::string from, subject, date;
    std::optional<std::string> body, references;
    if (block) {
      from = decodeHeaderText(headerFrom(*block));
      if (cancelled()) break;
      std::optional<std::string> rawSubject = headerSubject(*block);
      if (rawSubject) rawSubject = decodeHeaderText(*rawSubject);
      subject = handheldSubject(rawSubject);
      if (cancelled()) break;
      date = headerDate(*block);
      if (cancelled()) break;
    }
    const std::string recordHead = "Sender: " + from + "\nSubject: %\nDate: " + date + "\n\n";
    // "Maximum Size" may be set above what one handheld record holds: the body is then
    // cut where the record is full, as at the newsgroup's own limit.
    const size_t room = articleBodyRoom(subject, recordHead);
    conn.setBodyLimit(g.maxSize > 0 && size_t(g.maxSize) > room ? int32_t(room) : g.maxSize);
    // A HEAD that found the connection lost (closed, or silent past the time-out) ends the
    // walk: BODY would only wait for a time-out of its own.
    if (block || !conn.receiveFailed()) body = conn.fetchBody(current, g.name);
    if (cancelled()) break;
    if (!body && conn.articleUnavailable()) {
      if (!conn.previousArticle(current)) return noEarlier();
      continue;
    }
    if (block) references = headerReferences(*block);
    if (cancelled()) break;

    if (!block || !body || !messageId) {
      w.log.addEntry("Zennet - Connection lost during transfer.", kLogError, 1);
      w.cancelRequested = true;
      break;
    }
    *body = decodeBody(*block, *body, conn.bodyCutOff());
    Article a;
    a.subject = subject;
    a.messageId = *messageId;
    a.references = references;
    a.hasRecordText = true;
    a.recordSubject = subject;
    a.recordBody = recordHead + *body;
    budget.reserve = clampToInt32(budget.reserve + int64_t(subject.size()) + 2);
    budget.free = clampToInt32(budget.free - (int64_t(a.recordSubject.size()) +
                                              int64_t(a.recordBody.size()) + 3));
    row.articles.push_back(std::move(a));
    if (cancelled()) {
      ++taken;
      break;
    }
    progress.stepProgress();
    ++taken;
    ++shown;
    ++examined;
    if (!conn.previousArticle(current)) return noEarlier();
  }
  return end;
}

}  // namespace

std::string handheldSubject(const std::optional<std::string>& fromHeader) {
  return fromHeader ? kSubjectMarker + *fromHeader : "Unknown";
}

int32_t downloadNewsgroups(SyncContext& ctx) {
  if (int32_t err = writeBatchMarker(ctx)) return err;
  if (int32_t err = readGroupCounts(ctx)) return err;
  Budget budget;
  budget.free = freeHandheldMemory(ctx.services.sync);

  NntpConnection& conn = *ctx.connection;
  const std::string lastArticles = lastArticleFilePath(ctx.userFolder);
  postOutgoing(ctx);
  const Walker walker{conn, ctx.services.progress, ctx.services.log, ctx.cancelRequested};

  // A connection found closed outside an article's transfer (posting, GROUP, STAT, LAST)
  // is made again for the next newsgroup that needs it, once per newsgroup. A server whose
  // connection could not be made again (refused, no greeting, a failed TLS handshake or
  // login) has stopped answering: its later newsgroups go on as for an unreachable server,
  // without another attempt that would only cost another time-out.
  bool lost = conn.receiveFailed();
  std::set<std::string> ended;
  auto reopen = [&conn, &ended] {
    const std::string host = conn.currentServer().value_or("");
    if (conn.connect(host, conn.currentPort(), conn.currentLogin())) return true;
    conn.close();
    ended.insert(host);
    return false;
  };
  auto unreachable = [&ctx](const std::string& host) {
    if (!ctx.config.server.empty())
      ctx.services.log.addFormattedEntry(kLogError, 1,
                                         "Zennet - Failed to form connection to server %s.", host);
  };

  for (GroupEntry& row : ctx.table) {
    const GroupConfig& g = row.config;
    if (g.disabled) continue;
    if (ctx.cancelRequested) break;

    ServerChoice server = g.useAlternateServer() ? alternateServer(g) : defaultServer(ctx.config);
    if (ended.count(server.host)) {
      unreachable(server.host);
      continue;
    }
    bool reopened = false;
    if (lost && conn.currentServer() == server.host) {
      lost = false;
      reopened = true;
      if (!reopen()) {
        unreachable(server.host);
        continue;
      }
    }
    lost = false;
    conn.useServer(server.host, server.port, server.login);
    if (!conn.connected()) {
      unreachable(conn.currentServer().value_or(""));
      continue;
    }

    loadGroupHistory(ctx.conduitFolder(), row);
    row.articles.clear();  // grows as articles arrive: maxMessages may be huge
    std::optional<std::string> lastSeen;
    if (g.newMessagesOnly()) lastSeen = readLastArticle(lastArticles, g.name);
    if (ctx.cancelRequested) break;

    GroupSelection sel = conn.selectGroup(g.name, lastSeen);
    if (conn.receiveFailed() && !reopened) {
      reopened = true;
      sel = reopen() ? conn.selectGroup(g.name, lastSeen) : GroupSelection{};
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

    WalkEnd end = walkGroup(walker, row, lastSeen, sel.startNumber, budget);
    const int32_t taken = end.taken;
    if (end.normal) row.walkedTo = sel.lastNumber;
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
