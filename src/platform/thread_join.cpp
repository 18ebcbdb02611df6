/*
 * Builds the must-start and the joinable workers on top of spawn_worker. A joinable worker and its
 * WorkerJoin share one Done block, so either side may outlive the other.
 */
#include <condition_variable>
#include <mutex>

#include "platform/thread.h"

#include "core/fatal.h"

namespace tl {

void start_worker(std::function<void()> fn) {
  if (!spawn_worker(std::move(fn))) fatal("não foi possível iniciar uma thread");
}

struct WorkerJoin::Done {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
};

void WorkerJoin::join() const {
  std::unique_lock lock(done_->mu);
  done_->cv.wait(lock, [&] { return done_->done; });
}

std::optional<WorkerJoin> spawn_joinable_worker(std::function<void()> fn, const char* name) {
  auto done = std::make_shared<WorkerJoin::Done>();
  bool started = spawn_worker(
      [fn = std::move(fn), done]() mutable {
        {
          // What the function holds is released before the joiner goes on.
          auto run = std::move(fn);
          run();
        }
        // The flag changes under the mutex, so join() cannot miss the wake-up between its check
        // and its wait.
        std::lock_guard lock(done->mu);
        done->done = true;
        done->cv.notify_all();
      },
      name);
  if (!started) return std::nullopt;
  return WorkerJoin(done);
}

}  // namespace tl
