#include "engines/gpu/light_kernels.h"

#include "engines/gpu/texture_lookup.h"

#include <math.h>

namespace owgpu {
namespace {

// Weights of the GI directions: the zenith, four at 50 degrees and four at 15 degrees
// of elevation; they add up to 1.
constexpr float kZenithWeight = 0.3f;
constexpr float kHighWeight = 0.1f;
constexpr float kLowWeight = 0.075f;
constexpr float kCos50 = 0.64278761f, kSin50 = 0.76604444f;
constexpr float kCos15 = 0.96592583f, kSin15 = 0.25881905f;
constexpr float kHalfRoot2 = 0.70710678f;
// Visibility falls off as exp(-0.35 x optical depth).
constexpr float kVisibilityFalloff = 0.35f;

__device__ inline bool CellIndex(const LightGridLayout& l, int32_t* x, int32_t* y, int32_t* z) {
    *x = static_cast<int32_t>(blockIdx.x * blockDim.x + threadIdx.x);
    *y = static_cast<int32_t>(blockIdx.y * blockDim.y + threadIdx.y);
    *z = static_cast<int32_t>(blockIdx.z * blockDim.z + threadIdx.z);
    return *x < l.nx && *y < l.ny && *z < l.nz;
}

// The layout a kernel gets as scalar arguments.
WH_HD inline LightGridLayout Layout(int32_t nx, int32_t ny, int32_t nz, float originX, float originY, float originZ,
                                    float cellX, float cellY, float cellZ) {
    LightGridLayout l;
    l.nx = nx;
    l.ny = ny;
    l.nz = nz;
    l.origin = make_float3(originX, originY, originZ);
    l.cell = make_float3(cellX, cellY, cellZ);
    return l;
}

WH_HD inline size_t CellOffset(const LightGridLayout& l, int32_t x, int32_t y, int32_t z) {
    return (static_cast<size_t>(z) * static_cast<size_t>(l.ny) + static_cast<size_t>(y)) * static_cast<size_t>(l.nx) +
           static_cast<size_t>(x);
}

WH_HD inline float3 CellCentre(const LightGridLayout& l, int32_t x, int32_t y, int32_t z) {
    return make_float3(l.origin.x + (static_cast<float>(x) + 0.5f) * l.cell.x,
                       l.origin.y + (static_cast<float>(y) + 0.5f) * l.cell.y,
                       l.origin.z + (static_cast<float>(z) + 0.5f) * l.cell.z);
}

// Transmittance from p along d over `length`: six samples whose spacing grows with
// (k / 6)^1.5, so fetches crowd near the cell.
WH_HD inline float GiTransmittance(const GridDev& g, float3 p, float dx, float dy, float dz, float length,
                                   float sigma) {
    float depth = 0.0f, previous = 0.0f;
    for (int k = 1; k <= 6; ++k) {
        const float f = static_cast<float>(k) / 6.0f;
        const float t = length * (f * sqrtf(f));
        const float mid = (previous + t) * 0.5f;
        depth += (t - previous) * GridDensity(g, p.x + dx * mid, p.y + dy * mid, p.z + dz * mid) * sigma;
        previous = t;
    }
    return expf(-kVisibilityFalloff * depth);
}

__global__ void GiKernel(GridDev density, int32_t nx, int32_t ny, int32_t nz, float originX, float originY,
                         float originZ, float cellX, float cellY, float cellZ, float sigma, float reach, float2* out) {
    const LightGridLayout l = Layout(nx, ny, nz, originX, originY, originZ, cellX, cellY, cellZ);
    int32_t x, y, z;
    if (!CellIndex(l, &x, &y, &z)) return;
    const float3 p = CellCentre(l, x, y, z);
    const float slanted = 1.2f * reach;
    float sky = kZenithWeight * GiTransmittance(density, p, 0.0f, 0.0f, 1.0f, 1.6f * reach, sigma);
    sky += kHighWeight * (GiTransmittance(density, p, kCos50, 0.0f, kSin50, slanted, sigma) +
                          GiTransmittance(density, p, 0.0f, kCos50, kSin50, slanted, sigma) +
                          GiTransmittance(density, p, -kCos50, 0.0f, kSin50, slanted, sigma) +
                          GiTransmittance(density, p, 0.0f, -kCos50, kSin50, slanted, sigma));
    const float h = kCos15 * kHalfRoot2;
    sky += kLowWeight * (GiTransmittance(density, p, h, h, kSin15, slanted, sigma) +
                         GiTransmittance(density, p, -h, h, kSin15, slanted, sigma) +
                         GiTransmittance(density, p, -h, -h, kSin15, slanted, sigma) +
                         GiTransmittance(density, p, h, -h, kSin15, slanted, sigma));
    const float above = p.z - density.boundsMin.z;
    const float down = fminf(above > cellZ ? above : cellZ, slanted);
    const float ground = GiTransmittance(density, p, 0.0f, 0.0f, -1.0f, down, sigma);
    out[CellOffset(l, x, y, z)] = make_float2(sky, ground);
}

__global__ void SunTKernel(GridDev density, int32_t nx, int32_t ny, int32_t nz, float originX, float originY,
                           float originZ, float cellX, float cellY, float cellZ, float sunX, float sunY, float sunZ,
                           float sigma, float maxDist, float* transmittance, float* densityOut) {
    const LightGridLayout l = Layout(nx, ny, nz, originX, originY, originZ, cellX, cellY, cellZ);
    int32_t x, y, z;
    if (!CellIndex(l, &x, &y, &z)) return;
    const float3 p = CellCentre(l, x, y, z);
    // Quadratic spacing: fine steps near the cell, long ones far out.
    float depth = 0.0f, previous = 0.0f;
    for (int i = 1; i <= 24; ++i) {
        const float f = static_cast<float>(i) / 24.0f;
        const float t = maxDist * (f * f);
        const float mid = (previous + t) * 0.5f;
        depth += GridDensity(density, p.x + sunX * mid, p.y + sunY * mid, p.z + sunZ * mid) * sigma * (t - previous);
        previous = t;
    }
    const size_t i = CellOffset(l, x, y, z);
    transmittance[i] = expf(-depth);
    densityOut[i] = GridDensity(density, p.x, p.y, p.z);
}

__global__ void DiffuseKernel(const float* src, float* dst, const float* density, int32_t nx, int32_t ny, int32_t nz,
                              float k, float keep) {
    const LightGridLayout l = Layout(nx, ny, nz, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    int32_t x, y, z;
    if (!CellIndex(l, &x, &y, &z)) return;
    const int32_t xl = x > 0 ? x - 1 : 0, xh = x + 1 < nx ? x + 1 : nx - 1;
    const int32_t yl = y > 0 ? y - 1 : 0, yh = y + 1 < ny ? y + 1 : ny - 1;
    const int32_t zl = z > 0 ? z - 1 : 0, zh = z + 1 < nz ? z + 1 : nz - 1;
    const float mean = (__ldg(src + CellOffset(l, xl, y, z)) + __ldg(src + CellOffset(l, xh, y, z)) +
                        __ldg(src + CellOffset(l, x, yl, z)) + __ldg(src + CellOffset(l, x, yh, z)) +
                        __ldg(src + CellOffset(l, x, y, zl)) + __ldg(src + CellOffset(l, x, y, zh))) /
                       6.0f;
    const size_t i = CellOffset(l, x, y, z);
    dst[i] = keep * __ldg(src + i) + (1.0f - keep) * mean * expf(-__ldg(density + i) * k);
}

__global__ void PackKernel(const float* a, const float* b, float2* out, uint64_t n) {
    const uint64_t i = static_cast<uint64_t>(blockIdx.x) * blockDim.x + threadIdx.x;
    if (i < n) out[i] = make_float2(a[i], b[i]);
}

dim3 CellBlocks(const LightGridLayout& l) {
    return dim3(static_cast<unsigned>((l.nx + 7) / 8), static_cast<unsigned>((l.ny + 7) / 8),
                static_cast<unsigned>((l.nz + 3) / 4));
}

const dim3 kCellBlock(8, 8, 4);

}  // namespace

void LaunchGiKernel(const GridDev& density, const LightGridLayout& l, float sigma, float reach, float2* out) {
    OW_LAUNCH(GiKernel, CellBlocks(l), kCellBlock, density, l.nx, l.ny, l.nz, l.origin.x, l.origin.y, l.origin.z,
              l.cell.x, l.cell.y, l.cell.z, sigma, reach, out);
}

void LaunchSunTKernel(const GridDev& density, const LightGridLayout& l, float3 sunDir, float sigma, float maxDist,
                      float* transmittance, float* densityOut) {
    OW_LAUNCH(SunTKernel, CellBlocks(l), kCellBlock, density, l.nx, l.ny, l.nz, l.origin.x, l.origin.y, l.origin.z,
              l.cell.x, l.cell.y, l.cell.z, sunDir.x, sunDir.y, sunDir.z, sigma, maxDist, transmittance, densityOut);
}

void LaunchDiffuseKernel(const float* src, float* dst, const float* density, const LightGridLayout& l, float k,
                         float keep) {
    OW_LAUNCH(DiffuseKernel, CellBlocks(l), kCellBlock, src, dst, density, l.nx, l.ny, l.nz, k, keep);
}

void LaunchPackKernel(const float* a, const float* b, float2* out, uint64_t n) {
    const uint64_t blocks = (n + 255) / 256;
    OW_LAUNCH(PackKernel, dim3(static_cast<unsigned>(blocks)), dim3(256), a, b, out, n);
}

}  // namespace owgpu
