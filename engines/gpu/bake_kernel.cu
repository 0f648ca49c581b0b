#include "engines/gpu/bake_kernel.h"

#include "engines/cloud/cloud_density.h"
#include "engines/gpu/texture_lookup.h"

namespace owgpu {

// One thread per voxel: the density model at the voxel centre, as a 16-bit fraction of
// the grid's density scale.
__global__ void BakeKernel(olcloud::CloudParams params, int32_t nx, int32_t ny, int32_t nz, float originX,
                           float originY, float originZ, float voxelX, float voxelY, float voxelZ, float invScale,
                           float footprint, uint16_t* out, int32_t zBegin, int32_t zEnd) {
    (void)nz;
    const int32_t x = static_cast<int32_t>(blockIdx.x * blockDim.x + threadIdx.x);
    const int32_t y = static_cast<int32_t>(blockIdx.y * blockDim.y + threadIdx.y);
    const int32_t z = zBegin + static_cast<int32_t>(blockIdx.z * blockDim.z + threadIdx.z);
    if (x >= nx || y >= ny || z >= zEnd) return;
    const float px = originX + (static_cast<float>(x) + 0.5f) * voxelX;
    const float py = originY + (static_cast<float>(y) + 0.5f) * voxelY;
    const float pz = originZ + (static_cast<float>(z) + 0.5f) * voxelZ;
    const float d = olcloud::SampleCloudDensity<TextureLookup>(px, py, pz, params, footprint);
    const float s = d * invScale;
    const float v = s > 0.0f ? (s < 1.0f ? s : 1.0f) : 0.0f;  // NaN reads as 0
    const size_t index = (static_cast<size_t>(z) * static_cast<size_t>(ny) + static_cast<size_t>(y)) *
                             static_cast<size_t>(nx) +
                         static_cast<size_t>(x);
    out[index] = static_cast<uint16_t>(v * 65535.0f + 0.5f);
}

void LaunchBakeKernel(const olcloud::CloudParams& params, const BakeLaunch& l, uint16_t* out, int32_t zBegin,
                      int32_t zEnd) {
    const dim3 block(8, 8, 4);
    const dim3 grid(static_cast<unsigned>((l.nx + 7) / 8), static_cast<unsigned>((l.ny + 7) / 8),
                    static_cast<unsigned>((zEnd - zBegin + 3) / 4));
    OW_LAUNCH(BakeKernel, grid, block, params, l.nx, l.ny, l.nz, l.originX, l.originY, l.originZ, l.voxelX, l.voxelY,
              l.voxelZ, l.invScale, l.footprint, out, zBegin, zEnd);
}

}  // namespace owgpu
