/*
 * Supplies the process's shared Clock: a function-local static, built thread-safely on first use,
 * with real steady time and sleeping.
 */
#include "core/clock.h"

#include <thread>

namespace tl {

namespace {
class RealClock final : public Clock {
public:
  TimePoint now() override { return std::chrono::steady_clock::now(); }
  void sleep(Duration d) override { std::this_thread::sleep_for(d); }
};
}  // namespace

Clock& real_clock() {
  static RealClock clock;
  return clock;
}

}  // namespace tl
