#pragma once
// Polling loops take a Clock so tests can run them without real waiting.
#include <chrono>

namespace tl {

class Clock {
public:
  using Duration = std::chrono::steady_clock::duration;
  using TimePoint = std::chrono::steady_clock::time_point;

  virtual ~Clock() = default;
  virtual TimePoint now() = 0;
  virtual void sleep(Duration d) = 0;
};

// The steady clock and real sleeping.
Clock& real_clock();

// A clock for tests: sleep() only advances the reading.
class FakeClock final : public Clock {
public:
  TimePoint now() override { return now_; }
  void sleep(Duration d) override { now_ += d; slept_ += d; }
  Duration slept() const { return slept_; }
  void advance(Duration d) { now_ += d; }

private:
  TimePoint now_{};
  Duration slept_{};
};

}  // namespace tl
