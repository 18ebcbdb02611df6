#pragma once
// The largest single request made through operator new while a watch is
// armed, whatever thread makes it. This test executable replaces the global
// operator new to see it; std::string and std::vector buffers go through it.
#include <cstddef>

namespace tl::test {

class AllocationWatch {
public:
  AllocationWatch();   // arms, from 0
  ~AllocationWatch();  // disarms
  AllocationWatch(const AllocationWatch&) = delete;
  AllocationWatch& operator=(const AllocationWatch&) = delete;

  std::size_t largest() const;
};

}  // namespace tl::test
