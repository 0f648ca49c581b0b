// A render's frame measured against the memory left for it before any work.
#include "apps/frame_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

namespace {

using wh::app::FrameBytes;
using wh::app::FrameFits;
using wh::app::FrameRoomBytes;

TEST(FrameMemoryTest, AFrameThatDoesNotFitIsRefusedWithTheSizeThatDoes) {
  const struct {
    int width, height;
    uint64_t room;
    const char* error;  // empty: it fits
  } cases[] = {
      {480, 270, FrameBytes(480, 270), ""},
      {8192, 8192, uint64_t{8} << 30,
       "a 8192 x 8192 render needs about 32.2 GB for its image and 12 render elements, and about 8.6 GB are free "
       "for them: 4230 x 4230 fits (--width 4230 --height 4230)"},
      {8192, 2048, FrameBytes(4096, 1024),
       "a 8192 x 2048 render needs about 8.1 GB for its image and 12 render elements, and about 2.0 GB are free "
       "for them: 4096 x 1024 fits (--width 4096 --height 1024)"},
      {8192, 4, FrameBytes(4096, 4),
       "a 8192 x 4 render needs about 16 MB for its image and 12 render elements, and about 8 MB are free for "
       "them: no frame of that shape fits"},
      {64, 36, 0,
       "a 64 x 36 render needs about 1 MB for its image and 12 render elements, and about 0 MB are free for "
       "them: no frame of that shape fits"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(FrameFits(c.width, c.height, c.room, error), std::string(c.error).empty()) << c.width;
    EXPECT_EQ(error, c.error);
  }
}

// The plants a run plans stay in memory while its frame renders: a large budget
// leaves the frame less room than the small run the other figures were measured on.
TEST(FrameMemoryTest, ThePlannedPlantsLeaveTheFrameLessRoom) {
  const uint64_t small = FrameRoomBytes(1e6);
  const uint64_t large = FrameRoomBytes(21e6);
  ASSERT_LT(small, std::numeric_limits<uint64_t>::max()) << "the system's available memory could not be read";
  const double plants = 20e6 * static_cast<double>(wh::app::kPlantTriangleBytes);
  // Both read the system's available memory, which moves a little between them.
  EXPECT_NEAR(static_cast<double>(small - std::min(small, large)), std::min(static_cast<double>(small), plants), 5e8);
}

}  // namespace
