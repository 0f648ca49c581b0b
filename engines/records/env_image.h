// The baked environment map with its analysis (levels, sun, spherical harmonics).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace owgpu {

struct EnvImage {
    int32_t width0 = 0, width1 = 0, width2 = 0;
    int32_t height0 = 0, height1 = 0, height2 = 0;
    // Latitude-longitude RGB, three floats per texel, rows from the zenith down.
    std::vector<float> level0, level1, level2;
    float shFull[27] = {};   // 9 coefficients x RGB, scaled for irradiance, with the sun
    float shNoSun[27] = {};  // the same without the extracted sun
    float sunDir[3] = {0.0f, 0.0f, 1.0f};
    float sunColour[3] = {0.0f, 0.0f, 0.0f};
    int32_t sunFound = 0;
    uint64_t generation = 0;  // 0 for an image that was never published
};

// An empty image: sizes 0, no levels, zero harmonics, sun straight up.
std::shared_ptr<EnvImage> MakeEnvImage();

}  // namespace owgpu
