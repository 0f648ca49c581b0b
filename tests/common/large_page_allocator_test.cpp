#include "common/large_page_allocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

struct alignas(64) Line {
    float values[16];
};

// Buffers of a type aligned beyond the default keep its alignment, small ones (from
// ordinary memory) as well as large ones (in large pages where the system gives them).
TEST(LargePageAllocator, KeepsTheElementsAlignment) {
    for (size_t count : {size_t{1}, size_t{3}, size_t{1000}, (wh::kLargePageBufferFrom / sizeof(Line)) + 5}) {
        std::vector<Line, wh::LargePageAllocator<Line>> lines(count);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(lines.data()) % alignof(Line), 0u) << count;
        lines.back().values[15] = 2.5f;
        EXPECT_EQ(lines.back().values[15], 2.5f);
    }
}

}  // namespace
