// The state of one synchronization: owned by one OpenConduit call.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "conduit/news_events.h"
#include "lib/userconfig/userconfig.h"

namespace zn {

class SyncManager;
class HotSyncLog;
class SyncProgress;
class Clock;
class NntpConnection;
class NetStack;
class PasswordProtector;

struct Article {
  std::string subject;
  // The article part of the handheld record: two strings, each stored without its NUL.
  bool hasRecordText = false;
  std::string recordSubject;
  std::string recordBody;
  std::optional<std::string> references;
  std::string messageId;
  int32_t threadId = 0;
  int32_t threadPos = 0;
  int32_t sequence = 0;
};

struct GroupEntry {
  GroupConfig config;
  std::optional<int32_t> groupNumber;
  bool fromConfig = true;
  int32_t newCount = 0;
  int32_t totalCount = 0;
  std::vector<Article> articles;  // newest first; grows as articles arrive
  std::vector<Article> history;
  // The last article number GROUP reported, once the group's walk has ended normally:
  // written to zensetlst.dat when the group's articles have reached the handheld.
  std::optional<std::string> walkedTo;
};

struct HandheldGroup {
  std::string name;
  int32_t groupNumber = 0;
  int32_t count = 0;
  bool groupBySubject = false;  // its ZNMain record carries the grouping flag
};

constexpr int kMaxTableRows = 30;

// The platform a synchronization runs on.
struct SyncServices {
  SyncManager& sync;
  HotSyncLog& log;
  SyncProgress& progress;
  Clock& clock;
  NetStack& net;
  PasswordProtector& protector;
};

struct SyncContext {
  explicit SyncContext(SyncServices s);
  ~SyncContext();

  SyncServices services;
  std::string userFolder;  // ends with the backslash in front of "Zennet"
  uint32_t syncHandle = 0;
  UserConfig config;
  std::vector<GroupEntry> table;  // at most kMaxTableRows
  std::vector<HandheldGroup> handheld;
  std::atomic<bool> cancelRequested{false};
  std::atomic<bool> workerDone{false};
  std::atomic<int32_t> workerResult{0};
  uint32_t batchNumber = 0;
  NewsEventLog newsEvents;  // before connection, which reports to it
  std::unique_ptr<NntpConnection> connection;

  // userFolder + "Zennet\" + name
  std::string conduitFile(const char* name) const { return userFolder + "Zennet\\" + name; }
};

}  // namespace zn
