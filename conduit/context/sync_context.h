// The state of one synchronization: owned by one OpenConduit call.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "conduit/context/news_events.h"
#include "conduit/store/sync_types.h"
#include "lib/userconfig/filters.h"
#include "lib/userconfig/userconfig.h"

namespace zn {

class SyncManager;
class HotSyncLog;
class SyncProgress;
class Clock;
class NntpConnection;
class NetStack;
class PasswordProtector;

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
  FilterSet filters;  // filters.dat, read with zn.dat
  std::vector<GroupEntry> table;  // at most kMaxTableRows
  std::vector<HandheldGroup> handheld;
  std::atomic<bool> cancelRequested{false};
  std::atomic<bool> workerDone{false};
  std::atomic<int32_t> workerResult{0};
  uint32_t batchNumber = 0;
  bool countsRebuilt = false;  // ZNNumbers lacked counts: all are counted again at the end
  bool handheldUnread = false;  // ZNMain would not open: nothing may be rewritten
  NewsEventLog newsEvents;  // before connection, which reports to it
  std::unique_ptr<NntpConnection> connection;

  // userFolder + "Zennet\": the folder of the conduit's own files, ending with its separator.
  std::string conduitFolder() const { return userFolder + "Zennet\\"; }
  // conduitFolder() + name
  std::string conduitFile(const char* name) const { return conduitFolder() + name; }
};

}  // namespace zn
