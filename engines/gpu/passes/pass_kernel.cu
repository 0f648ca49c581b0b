#include "engines/gpu/passes/pass_kernel.h"

#include "engines/gpu/passes/pass_pixel.h"

namespace owgpu {

// One thread per pixel of the band: its sample is added to the pixel's sums (each
// thread owns its pixel's entries, so no atomics).
__global__ void PassKernel(ViewDev view, const LayerDev* layers, float4* accumulation, float* elements,
                           int32_t firstRow, int32_t endRow, int32_t n, MeshDev mesh, float4* normalGuide,
                           float4* albedoGuide) {
    const int32_t x = view.regionX0 + static_cast<int32_t>(blockIdx.x * blockDim.x + threadIdx.x);
    const int32_t y = firstRow + static_cast<int32_t>(blockIdx.y * blockDim.y + threadIdx.y);
    if (x >= view.regionX1 || y >= endRow) return;
    PixelSample s;
    PassPixel(view, layers, mesh, x, y, n, &s);
    const size_t pixel = static_cast<size_t>(y) * static_cast<size_t>(view.width) + static_cast<size_t>(x);
    float4& sum = accumulation[pixel];
    sum.x += s.colour.x;
    sum.y += s.colour.y;
    sum.z += s.colour.z;
    sum.w += s.colour.w;
    if (elements != nullptr) {
        float* e = elements + pixel * static_cast<size_t>(kElementValues);
        for (int k = 0; k < kElementValues; ++k) e[k] += s.elements[k];
    }
    if (normalGuide != nullptr && albedoGuide != nullptr && s.surface != 0) {
        const float w = s.guideWeight;
        float4& ng = normalGuide[pixel];
        ng.x += w * s.normalGuide.x;
        ng.y += w * s.normalGuide.y;
        ng.z += w * s.normalGuide.z;
        ng.w += w * s.normalGuide.w;
        float4& ag = albedoGuide[pixel];
        ag.x += w * s.albedoGuide.x;
        ag.y += w * s.albedoGuide.y;
        ag.z += w * s.albedoGuide.z;
        ag.w += w;
    }
}

void LaunchPassKernel(const ViewDev& view, const LayerDev* layers, const PassImages& images, int32_t firstRow,
                      int32_t endRow, int32_t n, const MeshDev& mesh) {
    const int32_t columns = view.regionX1 - view.regionX0;
    const int32_t rows = endRow - firstRow;
    const dim3 block(kPassBlockX, kPassBlockY);
    const dim3 grid(static_cast<unsigned>((columns + kPassBlockX - 1) / kPassBlockX),
                    static_cast<unsigned>((rows + kPassBlockY - 1) / kPassBlockY));
    OW_LAUNCH(PassKernel, grid, block, view, layers, images.accumulation, images.elements, firstRow, endRow, n, mesh,
              images.normalGuide, images.albedoGuide);
}

}  // namespace owgpu
