// The news client's connection and login failures as the conduit's HotSync log lines.
#pragma once
#include <string>

#include "nntp/events.h"

namespace zn {

class HotSyncLog;

class NewsEventLog : public NntpEvents {
 public:
  explicit NewsEventLog(HotSyncLog& log) : log_(log) {}
  // One error line per event, two for NotAuthorized; lines naming the server go through
  // the log's formatted call.
  void report(NntpEvent event, const std::string& host) override;

 private:
  HotSyncLog& log_;
};

}  // namespace zn
