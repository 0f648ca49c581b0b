/*
 * Makes bridged density grids and reads single voxels, returning kVdbBackground for indices
 * outside dims or past the end of data.
 */
#include "engines/records/vdb_grid.h"

namespace olcloud {

std::shared_ptr<VdbGrid> MakeVdbGrid() { return std::make_shared<VdbGrid>(); }

float ExternalGridValue(const VdbGrid& grid, int32_t i, int32_t j, int32_t k) {
    if (i < 0 || j < 0 || k < 0 || i >= grid.dims[0] || j >= grid.dims[1] || k >= grid.dims[2])
        return kVdbBackground;
    const size_t index = ExternalGridIndex(grid, i, j, k);
    return index < grid.data.size() ? grid.data[index] : kVdbBackground;
}

}  // namespace olcloud
