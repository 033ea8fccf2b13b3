// A clock that remembers what it was asked; the recording log is in recording_log.h.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "sdk/hotsync/services.h"
#include "tests/support/recording_log.h"
#include "lib/base/system.h"

namespace zntest {

// Sleeps are recorded, not slept.
class FakeClock : public zn::Clock {
 public:
  std::vector<int> sleeps;
  zn::LocalDate today() override { return {}; }
  void sleepMs(int ms) override { sleeps.push_back(ms); }
};

}  // namespace zntest
