#pragma once
// A clock for polling loops that wait on real processes: each sleep advances
// the reading by the full amount but sleeps only a hundredth of it for real,
// so a 180 s wait takes 1.8 s while children still get time to run.
#include <algorithm>
#include <atomic>
#include <thread>

#include "core/clock.h"

namespace tl::test {

class ScaledClock final : public Clock {
public:
  explicit ScaledClock(int divisor = 100) : divisor_(divisor) {}
  TimePoint now() override { return TimePoint(Duration(now_.load())); }
  void sleep(Duration d) override {
    std::this_thread::sleep_for(std::max<Duration>(d / divisor_, std::chrono::milliseconds(1)));
    now_ += d.count();
  }

private:
  int divisor_;
  std::atomic<Duration::rep> now_{0};
};

}  // namespace tl::test
