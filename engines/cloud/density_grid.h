// The CPU engine's baked density grid: 8-bit densities in 8 x 8 x 8 bricks, an
// optional coarse occupancy mask for skipping empty space, and the sizing rule that
// the GPU bake shares so that both engines pick the same grid for the same deck.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/vec_math.h"
#include "engines/records/cloud_params.h"

namespace olcloud {

// An axis-aligned box in the volume's space (m).
struct GridBox {
    wh::Vec3 min;
    wh::Vec3 max;
};
static_assert(sizeof(GridBox) == 24, "a grid box is six floats");

inline constexpr int32_t kGridMinCount = 2;
inline constexpr int32_t kGridMaxCount = 2048;
inline constexpr int32_t kBrickEdge = 8;
inline constexpr size_t kBrickBytes = 1024;  // 512 voxels of two bytes

struct DensityGrid {
    int32_t nx = 0, ny = 0, nz = 0;
    wh::Vec3 origin;                // minimum corner of the box
    wh::Vec3 voxel;                 // box extent / count per axis
    float densityScale = 1.0f;      // stored bytes are density / scale
    int32_t bricksX = 0, bricksY = 0, bricksZ = 0;
    std::vector<uint8_t> voxels;    // bricks of 8 x 8 x 8 voxels, two bytes each
    uint8_t valid = 0;
    float bounds[6] = {0, 0, 0, 0, 0, 0};  // min x, max x, min y, max y, min z, max z
    float minVoxel = 0.0f;

    // Occupancy: one flag per brick, x fastest; 1 where the dilated mask has density.
    int32_t cellsX = 0, cellsY = 0, cellsZ = 0;
    wh::Vec3 cellSize;
    float minCellSize = 0.0f;
    std::vector<uint8_t> occupancy;
};

// Byte offset of voxel (x, y, z)'s density byte in the bricked storage.
inline size_t BrickByteOffset(const DensityGrid& g, int32_t x, int32_t y, int32_t z) {
    const size_t brick = (static_cast<size_t>(z >> 3) * static_cast<size_t>(g.bricksY) + static_cast<size_t>(y >> 3)) *
                             static_cast<size_t>(g.bricksX) +
                         static_cast<size_t>(x >> 3);
    return 2 * (brick * 512 + static_cast<size_t>(z & 7) * 64 + static_cast<size_t>(y & 7) * 8 +
                static_cast<size_t>(x & 7));
}

// The stored byte of a density: floor(clamp01(d / scale) x 255 + 0.5).
uint8_t QuantiseDensity(float density, float scale);

// The finest noise feature a deck's grid has to resolve (m): the base noise size over
// its octaves, or the erosion size when erosion is on and finer.
float GridDetailSize(const CloudParams& params);

// Fills counts, origin, voxel sizes, brick counts and density scale of `out` for the
// box, quality and voxel budget, without allocating voxels. `reduced` (optional) is
// set when the budget shrank the grid. An empty, inverted or non-finite box is
// refused with an error.
bool SizeDensityGrid(const CloudParams& params, const GridBox& box, float quality, uint64_t voxelBudget,
                     DensityGrid* out, bool* reduced, std::string* error);

// Sizes, allocates and fills the grid (and its occupancy mask when asked). Returns
// false with an error when the box is refused, memory runs out or the cancel flag
// (optional) is set; the grid is then left not valid. `threads` 0 means the hardware
// count. *outOfMemory (optional) is set when it fails for memory.
bool BuildDensityGrid(const CloudParams& params, const GridBox& box, float quality, uint64_t voxelBudget,
                      bool occupancy, const std::atomic<bool>* cancel, DensityGrid* out, std::string* error,
                      unsigned threads = 0, bool* outOfMemory = nullptr);

// Marks the bricks where any of 5 x 5 x 5 voxel-centre samples exceeds 0.003 and
// dilates the marks by one brick in every direction. Needs the voxels filled.
void BuildOccupancyMask(DensityGrid& g, unsigned threads = 0);

// Trilinear density at a point; 0 outside the grid (corners outside count as 0).
float SampleBrickGrid(const DensityGrid& g, float x, float y, float z);

}  // namespace olcloud
