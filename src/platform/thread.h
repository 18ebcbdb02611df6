#pragma once
// Detached worker threads with a 2 MiB stack. Nothing joins them: the
// process ends through end_process() while they may still run.
#include <functional>
#include <memory>
#include <optional>

namespace tl {

inline constexpr unsigned long kWorkerStackBytes = 2u * 1024u * 1024u;

// Starts fn on a new detached thread; name (may be null) is given to the OS.
// Returns false when the thread could not be started (fn is then not run).
bool spawn_worker(std::function<void()> fn, const char* name = nullptr);

// As spawn_worker, for workers the launcher cannot do without: a thread that
// cannot be started ends the process.
void start_worker(std::function<void()> fn);

// A worker that its starter may wait for (the player's decoder and ticker).
class WorkerJoin {
public:
  struct Done;
  explicit WorkerJoin(std::shared_ptr<Done> done) : done_(std::move(done)) {}
  void join() const;  // returns once the worker's function has returned
private:
  std::shared_ptr<Done> done_;
};

// As spawn_worker; nullopt when the thread could not be started.
std::optional<WorkerJoin> spawn_joinable_worker(std::function<void()> fn, const char* name = nullptr);

// Lowers the calling thread to below-normal priority.
void set_current_thread_below_normal();

}  // namespace tl
