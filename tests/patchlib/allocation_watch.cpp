/*
 * Replaces the global operator new and delete with malloc and free, and records the largest
 * request while a watch is armed. All watches share the two atomics, so only one may live at a
 * time.
 */
#include "allocation_watch.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> armed{false};
std::atomic<std::size_t> largest_seen{0};

void* allocate(std::size_t n) {
  if (armed.load(std::memory_order_relaxed)) {
    std::size_t seen = largest_seen.load(std::memory_order_relaxed);
    // A failed exchange reloads seen, so the loop ends once n is stored or another thread's value
    // is at least as large.
    while (n > seen && !largest_seen.compare_exchange_weak(seen, n, std::memory_order_relaxed)) {
    }
  }
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace tl::test {

AllocationWatch::AllocationWatch() {
  largest_seen = 0;
  armed = true;
}

AllocationWatch::~AllocationWatch() { armed = false; }

std::size_t AllocationWatch::largest() const { return largest_seen.load(); }

}  // namespace tl::test
