#include "common/large_page_allocator.h"

#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace wh {
namespace {

constexpr size_t kLargePage = size_t{2} << 20;

size_t RoundedUp(size_t bytes) { return (bytes + kLargePage - 1) / kLargePage * kLargePage; }

}  // namespace

void* AllocateLargeBuffer(size_t bytes) {
#if defined(__linux__)
    if (bytes >= kLargePageBufferFrom) {
        void* p = std::aligned_alloc(kLargePage, RoundedUp(bytes));
        if (p == nullptr) throw std::bad_alloc();
        // Only advice: without large pages the buffer works as well, a little slower.
        (void)::madvise(p, RoundedUp(bytes), MADV_HUGEPAGE);
        return p;
    }
#endif
    return ::operator new(bytes);
}

void FreeLargeBuffer(void* p, size_t bytes) noexcept {
    if (p == nullptr) return;
#if defined(__linux__)
    if (bytes >= kLargePageBufferFrom) {
        std::free(p);
        return;
    }
#endif
    ::operator delete(p);
}

}  // namespace wh
