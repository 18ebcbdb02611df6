/*
 * Turns the one-shot window queries into timed waits: poll() asks at once and then every 20 ms, so
 * even a limit of 0 gets one try. When time runs out the callers get 0 or false.
 */
#include "support/window_probe.h"

#include <chrono>
#include <thread>

namespace tl::test {

namespace {

template <class F>
bool poll(F done, int ms) {
  for (int waited = 0; waited <= ms; waited += 20) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace

WindowId wait_for_process_window(std::uint32_t pid, int ms) {
  WindowId found = 0;
  poll([&] { return (found = find_process_window(pid)) != 0; }, ms);
  return found;
}

bool wait_window_visible(WindowId w, bool visible, int ms) {
  return poll([&] { return window_visible(w) == visible; }, ms);
}

}  // namespace tl::test
