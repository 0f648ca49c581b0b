// An allocator for large buffers walked in random order (trees cast into): on systems
// that back memory with large pages on request, a buffer of kLargePageBufferFrom bytes
// or more asks for them, which spares the walk most of its address-translation misses.
// Smaller buffers, and systems without the request, get ordinary memory.
#pragma once

#include <cstddef>
#include <new>

namespace wh {

inline constexpr size_t kLargePageBufferFrom = size_t{8} << 20;

// Raw memory of `bytes` bytes, aligned to at least `alignment` (a power of two) and
// alignof(std::max_align_t); throws std::bad_alloc. Free with FreeLargeBuffer and the
// same size and alignment.
void* AllocateLargeBuffer(size_t bytes, size_t alignment = alignof(std::max_align_t));
void FreeLargeBuffer(void* p, size_t bytes, size_t alignment = alignof(std::max_align_t)) noexcept;

template <class T>
struct LargePageAllocator {
    using value_type = T;

    LargePageAllocator() = default;
    template <class U>
    LargePageAllocator(const LargePageAllocator<U>&) noexcept {}

    T* allocate(size_t n) {
        if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(AllocateLargeBuffer(n * sizeof(T), alignof(T)));
    }
    void deallocate(T* p, size_t n) noexcept { FreeLargeBuffer(p, n * sizeof(T), alignof(T)); }

    template <class U>
    bool operator==(const LargePageAllocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace wh
