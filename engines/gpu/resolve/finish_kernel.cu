#include "engines/gpu/resolve/finish_kernel.h"

#include "engines/gpu/passes/pass_camera.h"

namespace owgpu {

// One thread per pixel. An orthographic view shows the background along -forward
// everywhere, so the half width only completes the view's description.
__global__ void FinishKernel(owfinish::FinishConst finish, Camera camera, float tanHalfFov, float aspect,
                             float halfOrthoWidth, int32_t width, int32_t height, const float4* accumulation,
                             float invSamples, uchar4* image) {
    (void)halfOrthoWidth;
    const int32_t x = static_cast<int32_t>(blockIdx.x * blockDim.x + threadIdx.x);
    const int32_t y = static_cast<int32_t>(blockIdx.y * blockDim.y + threadIdx.y);
    if (x >= width || y >= height) return;
    const size_t i = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
    const float4 sum = accumulation[i];
    const float pixel[4] = {sum.x * invSamples, sum.y * invSamples, sum.z * invSamples, sum.w * invSamples};
    const float3 d = PixelCentreDirection(camera, tanHalfFov, aspect, x, y, width, height);
    image[i] = WindowPixel(owfinish::FinishPixel(finish, pixel, owfinish::Float3{d.x, d.y, d.z}));
}

void LaunchFinishKernel(const owfinish::FinishConst& finish, const Camera& camera, float tanHalfFov, float aspect,
                        float halfOrthoWidth, int32_t width, int32_t height, const float4* accumulation,
                        float invSamples, uchar4* image) {
    const dim3 block(16, 8);
    const dim3 grid(static_cast<unsigned>((width + 15) / 16), static_cast<unsigned>((height + 7) / 8));
    OW_LAUNCH(FinishKernel, grid, block, finish, camera, tanHalfFov, aspect, halfOrthoWidth, width, height,
              accumulation, invSamples, image);
}

}  // namespace owgpu
