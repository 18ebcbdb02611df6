#pragma once
// Detached worker threads with a 2 MiB stack. Nothing joins them: the
// process ends through end_process() while they may still run.
#include <functional>

namespace tl {

inline constexpr unsigned long kWorkerStackBytes = 2u * 1024u * 1024u;

// Starts fn on a new detached thread; name (may be null) is given to the OS.
// Returns false when the thread could not be started (fn is then not run).
bool spawn_worker(std::function<void()> fn, const char* name = nullptr);

// Lowers the calling thread to below-normal priority.
void set_current_thread_below_normal();

}  // namespace tl
