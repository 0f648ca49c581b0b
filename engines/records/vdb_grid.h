// A named float density grid received from the cloud or tornado product's bridge.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace olcloud {

struct VdbGrid {
    int32_t dims[3] = {0, 0, 0};      // voxel counts x, y, z
    int32_t minIndex[3] = {0, 0, 0};  // first voxel; the corner is (minIndex - 0.5) * voxelSize
    double voxelSize = 1.0;           // voxel edge in volume space
    float aux = 0.0f;                 // the cloud product's auxiliary value, passed through
    std::string name;                 // "density" for every bridged grid
    std::string secondName;
    std::vector<float> data;  // dims[0] * dims[1] * dims[2] densities, see ExternalGridIndex
};

// A default grid in one allocation with its control block.
std::shared_ptr<VdbGrid> MakeVdbGrid();

// The value outside a grid's voxels (the record carries no background of its own).
inline constexpr float kVdbBackground = 0.0f;

// Offset of voxel (i, j, k) in VdbGrid::data: z fastest, then y, then x, which is how
// the sibling products lay out the densities they hand over. The storm-cell scan and
// the GPU upload of external grids both index through this one helper; keep it so.
// The caller has checked 0 <= i, j, k < dims.
inline size_t ExternalGridIndex(const VdbGrid& grid, int32_t i, int32_t j, int32_t k) {
    return (static_cast<size_t>(i) * static_cast<size_t>(grid.dims[1]) + static_cast<size_t>(j)) *
               static_cast<size_t>(grid.dims[2]) +
           static_cast<size_t>(k);
}

// The density of voxel (i, j, k); the background outside the grid and where the data
// is shorter than its dimensions claim.
float ExternalGridValue(const VdbGrid& grid, int32_t i, int32_t j, int32_t k);

}  // namespace olcloud
