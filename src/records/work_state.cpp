/*
 * Creates the shared record and enforces one lock per thread through a thread-local count that
 * WorkLock raises and lowers.
 */
#include "records/work_state.h"

#include "core/fatal.h"

namespace tl {

namespace {
// Locks held by this thread: a second one would deadlock (std::mutex) instead of failing loudly.
thread_local int held_here = 0;
}  // namespace

WorkLock::WorkLock(SharedWorkState& shared) : state_(&shared.state_) {
  if (held_here > 0) fatal("WorkState locked twice on one thread");
  lock_ = std::unique_lock(shared.mutex_);
  // Raised only once the mutex is held: if locking throws, the destructor never runs and the count
  // stays right.
  ++held_here;
}

WorkLock::~WorkLock() { --held_here; }

WorkStateRef make_work_state() { return std::make_shared<SharedWorkState>(); }

WorkStateRef make_work_state(std::vector<Release> changelog, std::vector<Release> upcoming) {
  WorkStateRef shared = make_work_state();
  {
    auto s = lock_work_state(shared);
    s->changelog_list = std::make_shared<const std::vector<Release>>(std::move(changelog));
    s->upcoming_list = std::make_shared<const std::vector<Release>>(std::move(upcoming));
    s->packs_updating = true;
  }
  return shared;
}

// Call with the lock held, so that the test and the mark form one step between competing jobs.
bool try_begin_maintenance(WorkState& state) {
  if (state.maintenance_busy) return false;
  state.maintenance_busy = true;
  return true;
}

}  // namespace tl
