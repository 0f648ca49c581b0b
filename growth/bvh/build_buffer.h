// The builder's own buffers: filled before they are read, so never zeroed first, and
// kept from build to build.
#pragma once

#include "common/default_init_allocator.h"

#include <cstddef>
#include <vector>

namespace whbvh {

template <class T>
using BuildBuffer = std::vector<T, wh::DefaultInitAllocator<T>>;

// Fits a buffer to n elements without copying what it held: a larger buffer is taken
// only after the old one is given back.
template <class Buffer>
void Fit(Buffer& b, size_t n) {
    if (b.capacity() < n) {
        b.clear();
        b.shrink_to_fit();
    }
    b.resize(n);
}

}  // namespace whbvh
