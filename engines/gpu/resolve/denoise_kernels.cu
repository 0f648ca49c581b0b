#include "engines/gpu/resolve/denoise_kernels.h"

#include "engines/gpu/resolve/denoise.h"

namespace owgpu {
namespace {

const dim3 kImageBlock(16, 8);

dim3 ImageBlocks(int32_t width, int32_t height) {
    return dim3(static_cast<unsigned>((width + 15) / 16), static_cast<unsigned>((height + 7) / 8));
}

__device__ inline bool ImagePixel(int32_t width, int32_t height, int32_t* x, int32_t* y) {
    *x = static_cast<int32_t>(blockIdx.x * blockDim.x + threadIdx.x);
    *y = static_cast<int32_t>(blockIdx.y * blockDim.y + threadIdx.y);
    return *x < width && *y < height;
}

}  // namespace

__global__ void DenoisePrep(const float4* accumulation, const float4* normalGuide, const float4* albedoGuide,
                            float invSamples, int32_t width, int32_t height, float4* colour, float4* meanNormal,
                            float4* meanAlbedo) {
    int32_t x, y;
    if (!ImagePixel(width, height, &x, &y)) return;
    DenoisePrepPixel(accumulation, normalGuide, albedoGuide, invSamples, PixelIndex(x, y, width), colour, meanNormal,
                     meanAlbedo);
}

__global__ void DenoisePass(const float4* in, float4* out, const float4* meanNormal, const float4* meanAlbedo,
                            int32_t width, int32_t height, int32_t step, float sigma) {
    int32_t x, y;
    if (!ImagePixel(width, height, &x, &y)) return;
    out[PixelIndex(x, y, width)] = DenoisePassPixel(in, meanNormal, meanAlbedo, width, height, x, y, step, sigma);
}

__global__ void DenoiseFinish(float4* colour, const float4* meanAlbedo, int32_t width, int32_t height) {
    int32_t x, y;
    if (!ImagePixel(width, height, &x, &y)) return;
    DenoiseFinishPixel(colour, meanAlbedo, PixelIndex(x, y, width));
}

void LaunchDenoisePrep(const float4* accumulation, const float4* normalGuide, const float4* albedoGuide,
                       float invSamples, int32_t width, int32_t height, float4* colour, float4* meanNormal,
                       float4* meanAlbedo) {
    OW_LAUNCH(DenoisePrep, ImageBlocks(width, height), kImageBlock, accumulation, normalGuide, albedoGuide, invSamples,
              width, height, colour, meanNormal, meanAlbedo);
}

void LaunchDenoisePass(const float4* in, float4* out, const float4* meanNormal, const float4* meanAlbedo,
                       int32_t width, int32_t height, int32_t step, float sigma) {
    OW_LAUNCH(DenoisePass, ImageBlocks(width, height), kImageBlock, in, out, meanNormal, meanAlbedo, width, height,
              step, sigma);
}

void LaunchDenoiseFinish(float4* colour, const float4* meanAlbedo, int32_t width, int32_t height) {
    OW_LAUNCH(DenoiseFinish, ImageBlocks(width, height), kImageBlock, colour, meanAlbedo, width, height);
}

}  // namespace owgpu
