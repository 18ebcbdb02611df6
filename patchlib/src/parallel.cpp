/*
 * Runs a handful of tasks side by side, gathering their exceptions into one shared flag, and holds
 * the process-wide thread limit that worker_count reports.
 */
#include "parallel.h"

#include "patchlib/patch.h"

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace tl::detail {

bool run_together(std::initializer_list<std::function<void()>> tasks) {
  std::atomic<bool> ok{true};
  const auto guarded = [&ok](const std::function<void()>& t) {
    // An exception leaving a thread's function would end the process.
    try {
      t();
    } catch (...) {
      ok = false;
    }
  };
  std::vector<std::thread> threads;
  std::vector<const std::function<void()>*> here;
  bool first = true;
  for (const auto& t : tasks) {
    if (first) {
      here.push_back(&t);
      first = false;
      continue;
    }
    try {
      threads.emplace_back(guarded, std::cref(t));
    } catch (const std::exception&) {
      here.push_back(&t);  // no thread to be had: run it here
    }
  }
  // Runs after the threads have started, so the calling thread's share overlaps theirs.
  for (const auto* t : here) guarded(*t);
  // The threads hold references to ok and the tasks, so they must end before the return.
  for (auto& th : threads) th.join();
  return ok;
}

namespace {
// 0 means no limit is set.
std::atomic<unsigned> worker_limit{0};
}  // namespace

unsigned worker_count() {
  if (const unsigned limit = worker_limit.load(std::memory_order_relaxed)) return limit;
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : n;
}

}  // namespace tl::detail

namespace tl {

void set_patch_threads(unsigned n) { detail::worker_limit.store(n, std::memory_order_relaxed); }

}  // namespace tl
