// Host entry to the density bake kernel.
#pragma once

#include "engines/records/cloud_params.h"
#include "platform/cuda/runtime.h"

#include <cstdint>

namespace owgpu {

// Where and how one grid is baked; the kernel gets the fields as its arguments.
struct BakeLaunch {
    int32_t nx, ny, nz;
    float originX, originY, originZ;
    float voxelX, voxelY, voxelZ;
    float invScale;   // 1 / density scale
    float footprint;  // the smallest voxel edge
};

// Launches BakeKernel over the z-planes [zBegin, zEnd) in blocks of 8 x 8 x 4; `out`
// is device memory of nx x ny x nz texels, x fastest. Launch errors are left for
// cudaGetLastError.
void LaunchBakeKernel(const olcloud::CloudParams& params, const BakeLaunch& launch, uint16_t* out, int32_t zBegin,
                      int32_t zEnd);

}  // namespace owgpu
