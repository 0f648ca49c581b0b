// Host entries to the lighting-grid kernels. Every pointer is device memory holding
// one value per cell, x fastest; launch errors are left for cudaGetLastError.
#pragma once

#include "engines/gpu/grid_dev.h"
#include "platform/cuda/runtime.h"

#include <cstdint>

namespace owgpu {

// A lighting grid's cells over a density grid's box.
struct LightGridLayout {
    int32_t nx = 0, ny = 0, nz = 0;
    float3 origin{0.0f, 0.0f, 0.0f};
    float3 cell{1.0f, 1.0f, 1.0f};

    int64_t Cells() const { return static_cast<int64_t>(nx) * ny * nz; }
};

// (sky visibility, ground visibility) per cell; reach is the light march's base length.
void LaunchGiKernel(const GridDev& density, const LightGridLayout& layout, float sigma, float reach, float2* out);

// Sun transmittance and density per cell over a quadratic 24-sample march to maxDist.
void LaunchSunTKernel(const GridDev& density, const LightGridLayout& layout, float3 sunDir, float sigma,
                      float maxDist, float* transmittance, float* densityOut);

// One diffusion step: dst = keep x src + (1 - keep) x (mean of the six face
// neighbours, clamped at the faces) x exp(-density x k).
void LaunchDiffuseKernel(const float* src, float* dst, const float* density, const LightGridLayout& layout, float k,
                         float keep);

// out[i] = (a[i], b[i]) for i below n, 256 threads per block.
void LaunchPackKernel(const float* a, const float* b, float2* out, uint64_t n);

}  // namespace owgpu
