/*
 * Counts running loads in one atomic; the shared handle's deleter frees nothing and only subtracts
 * its load.
 */
#include "core/pending.h"

#include <atomic>

namespace tl {

namespace {
std::atomic<std::uint32_t> g_loads{0};
}  // namespace

PendingLoad hold_pending_load() {
  g_loads.fetch_add(1);
  return PendingLoad(&g_loads, [](const void*) { g_loads.fetch_sub(1); });
}

std::uint32_t pending_loads() { return g_loads.load(); }

}  // namespace tl
