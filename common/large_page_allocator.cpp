#include "common/large_page_allocator.h"

#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace wh {
namespace {

constexpr size_t kLargePage = size_t{2} << 20;

size_t RoundedUp(size_t bytes) { return (bytes + kLargePage - 1) / kLargePage * kLargePage; }

// Whether ordinary memory must be asked for with its alignment.
bool OverAligned(size_t alignment) { return alignment > __STDCPP_DEFAULT_NEW_ALIGNMENT__; }

}  // namespace

void* AllocateLargeBuffer(size_t bytes, size_t alignment) {
#if defined(__linux__)
    if (bytes >= kLargePageBufferFrom && alignment <= kLargePage) {
        void* p = std::aligned_alloc(kLargePage, RoundedUp(bytes));
        if (p == nullptr) throw std::bad_alloc();
        // Only advice: without large pages the buffer works as well, a little slower.
        (void)::madvise(p, RoundedUp(bytes), MADV_HUGEPAGE);
        return p;
    }
#endif
    if (OverAligned(alignment)) return ::operator new(bytes, std::align_val_t{alignment});
    return ::operator new(bytes);
}

void FreeLargeBuffer(void* p, size_t bytes, size_t alignment) noexcept {
    if (p == nullptr) return;
#if defined(__linux__)
    if (bytes >= kLargePageBufferFrom && alignment <= kLargePage) {
        std::free(p);
        return;
    }
#endif
    // Unsized: clang leaves sized deallocation off unless asked.
    if (OverAligned(alignment)) ::operator delete(p, std::align_val_t{alignment});
    else ::operator delete(p);
}

}  // namespace wh
