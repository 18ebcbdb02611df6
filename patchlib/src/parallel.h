#pragma once
// Running a few independent pure steps at once on short-lived threads.
#include <functional>
#include <initializer_list>

namespace tl::detail {

// Runs every task, the first on the calling thread and the others on their
// own threads when they can be started (else here), and returns when all are
// done. False when a task threw (out of memory); its results are then unusable.
bool run_together(std::initializer_list<std::function<void()>> tasks);

// Hardware threads available, at least 1, or the limit set_patch_threads gave.
unsigned worker_count();

}  // namespace tl::detail
