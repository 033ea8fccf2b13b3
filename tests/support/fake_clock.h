// A clock for tests: a fixed day, and sleeps that are recorded rather than slept.
#pragma once
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "lib/base/system.h"

namespace zntest {

class FakeClock : public zn::Clock {
 public:
  // kInstant: a sleep returns at once. kBrief: it also gives up the processor for a
  // millisecond, for loops that wait on another thread.
  enum class Pace { kInstant, kBrief };
  explicit FakeClock(Pace pace = Pace::kInstant) : pace_(pace) {}

  zn::LocalDate today() override { return date; }
  void sleepMs(int ms) override {
    {
      std::lock_guard<std::mutex> lock(mutex);
      sleeps.push_back(ms);
    }
    if (pace_ == Pace::kBrief) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The sleeps so far, for a thread other than the sleeping one.
  std::vector<int> snapshot() {
    std::lock_guard<std::mutex> lock(mutex);
    return sleeps;
  }

  zn::LocalDate date{};  // what today() answers
  std::mutex mutex;
  std::vector<int> sleeps;

 private:
  const Pace pace_;
};

}  // namespace zntest
