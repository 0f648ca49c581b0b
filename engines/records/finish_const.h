// The display constants of one frame, gathered once and read per pixel by the CPU
// finish and, passed by value, by the GPU display finish. One definition for both
// compilers: the layout below is asserted so host and device agree byte for byte.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace owfinish {

// The environment map as the finish sees it: three lat-long levels of RGB floats
// (rows from the zenith down), its rotation and multiplier, and the irradiance
// harmonics. All zero when there is no environment.
struct FinishEnv {
    int32_t present;
    int32_t width[3];
    int32_t height[3];
    int32_t pad0;
    const float* level[3];  // host pointers on the CPU, device pointers on the GPU
    float rotCos;
    float rotSin;
    float mul;
    int32_t showBehind;  // drawn behind the clouds instead of the procedural sky
    float sh[27];        // 9 coefficients x RGB, coefficient k of channel j at 3k + j
    int32_t pad1;
};

struct FinishConst {
    int32_t backgroundMode;  // 0 transparent, 1 sky (or the shown environment), 2 host colour
    int32_t outputSpace;     // 0 display (tone mapped), 1 linear
    int32_t toneMap;         // 0 clamp, 1 filmic fit, 2 Reinhard, 3 Hable
    float exposure;
    float invGamma;
    float contrast;
    float saturation;
    float zenith[3];
    float horizon[3];
    float ground[3];
    float sunColour[3];
    float sunGlow;
    float sunDisc;
    float hostBackground[3];
    float sunDir[3];
    float warmGlow;
    int32_t gammaMode;   // 1: the renderer applies the display gamma itself
    int32_t linearMode;  // 1: the host applies tone curve and gamma
    FinishEnv env;
};

static_assert(sizeof(void*) == 8, "the finish record carries 64-bit addresses");
static_assert(sizeof(FinishEnv) == 184, "environment block layout");
static_assert(offsetof(FinishEnv, width) == 4);
static_assert(offsetof(FinishEnv, height) == 16);
static_assert(offsetof(FinishEnv, level) == 32);
static_assert(offsetof(FinishEnv, rotCos) == 56);
static_assert(offsetof(FinishEnv, showBehind) == 68);
static_assert(offsetof(FinishEnv, sh) == 72);
static_assert(sizeof(FinishConst) == 304, "finish record layout");
static_assert(offsetof(FinishConst, toneMap) == 8);
static_assert(offsetof(FinishConst, exposure) == 12);
static_assert(offsetof(FinishConst, saturation) == 24);
static_assert(offsetof(FinishConst, zenith) == 28);
static_assert(offsetof(FinishConst, horizon) == 40);
static_assert(offsetof(FinishConst, ground) == 52);
static_assert(offsetof(FinishConst, sunColour) == 64);
static_assert(offsetof(FinishConst, sunGlow) == 76);
static_assert(offsetof(FinishConst, sunDisc) == 80);
static_assert(offsetof(FinishConst, hostBackground) == 84);
static_assert(offsetof(FinishConst, sunDir) == 96);
static_assert(offsetof(FinishConst, warmGlow) == 108);
static_assert(offsetof(FinishConst, gammaMode) == 112);
static_assert(offsetof(FinishConst, linearMode) == 116);
static_assert(offsetof(FinishConst, env) == 120);

}  // namespace owfinish
