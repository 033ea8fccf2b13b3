// News client events that remember every report, for tests.
#pragma once
#include <ostream>
#include <string>
#include <vector>

#include "nntp/events.h"

namespace zntest {

struct Reported {
  zn::NntpEvent event;
  std::string host;
  bool operator==(const Reported& o) const { return event == o.event && host == o.host; }
};

// Lives in the namespace of Reported so that GoogleTest finds it by argument-dependent lookup and
// prints readable events on a mismatch.
inline std::ostream& operator<<(std::ostream& os, const Reported& r) {
  return os << "{" << zn::nntpEventName(r.event) << ", \"" << r.host << "\"}";
}

class RecordingEvents : public zn::NntpEvents {
 public:
  void report(zn::NntpEvent event, const std::string& host) override {
    // Kept in call order and without a lock, duplicates included.
    reports.push_back({event, host});
  }
  std::vector<Reported> reports;
};

}  // namespace zntest
