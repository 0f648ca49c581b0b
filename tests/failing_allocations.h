// Replaces operator new for the test program one of whose sources includes this
// header (one source only): a test makes a chosen allocation fail, by its turn or
// by its size, while it is armed.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace failing_allocations {

// Allocations left before the one that fails; 0: none fails by its turn.
inline std::atomic<long> failIn{0};
// Allocations of this many bytes or more fail; 0: none fails by its size.
inline std::atomic<std::size_t> failFrom{0};

// Null for the allocation that fails.
inline void* Allocate(std::size_t n) {
  long left = failIn.load();
  while (left > 0 && !failIn.compare_exchange_weak(left, left - 1)) {
  }
  const std::size_t from = failFrom.load();
  if (left == 1 || (from != 0 && n >= from)) return nullptr;
  return std::malloc(n ? n : 1);
}

}  // namespace failing_allocations

void* operator new(std::size_t n) {
  if (void* p = failing_allocations::Allocate(n)) return p;
  throw std::bad_alloc();
}

void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return failing_allocations::Allocate(n); }

// Kept out of line: inlined next to the operator new it pairs with, the compiler
// would take the free() for a mismatch.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { operator delete(p); }
