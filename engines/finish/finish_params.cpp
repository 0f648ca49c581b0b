/*
 * Fills one FinishConst from the render settings, a sun direction and the host background colour.
 * The whole record is zeroed first, so any field not set here stays zero, the environment block
 * included. Exposure and gamma get floors, and the sky colours come from the sun's elevation.
 * Callers that know more overwrite afterwards: host_bitmaps sets the gamma and linear modes from
 * the host and copies in the environment, and the GPU Begin adds its environment after this call.
 */
#include "engines/finish/finish_params.h"

#include <cstring>

namespace owfinish {

FinishConst* BuildFinishParams(FinishConst* out, const RenderSettings& settings, Float3 sunDir,
                               Float3 hostBackground) {
    // Zeroing leaves env.present at 0, so no environment is used until CopyEnvLighting fills it.
    std::memset(out, 0, sizeof(FinishConst));
    out->backgroundMode = settings.background;
    out->outputSpace = settings.outputSpace;
    out->toneMap = settings.toneMap;
    // An exposure of 0 or less becomes 1e-4, so the image is never multiplied to black or
    // negative.
    out->exposure = settings.exposure > 1e-4f ? settings.exposure : 1e-4f;
    // Gamma is floored at 0.5 before inverting: gamma 2.2 gives 0.4545, and gamma 0.3 gives 2.
    out->invGamma = 1.0f / (settings.gamma > 0.5f ? settings.gamma : 0.5f);
    out->contrast = settings.contrast;
    out->saturation = settings.saturation;

    Float3 zenith, horizon, ground, sunFactor;
    SunSkyByElevation(settings, sunDir, &zenith, &horizon, &ground, &sunFactor);
    // The sun colour is the warmth-adjusted tint scaled channel by channel by the
    // elevation-dependent sunFactor.
    const Float3 sun = SunWarmthTint(settings.sunWarmth, MakeFloat3(settings.sunTint), 1.0f);
    const float sky[4][3] = {{zenith.x, zenith.y, zenith.z},
                             {horizon.x, horizon.y, horizon.z},
                             {ground.x, ground.y, ground.z},
                             {sun.x * sunFactor.x, sun.y * sunFactor.y, sun.z * sunFactor.z}};
    std::memcpy(out->zenith, sky[0], sizeof(sky[0]));
    std::memcpy(out->horizon, sky[1], sizeof(sky[1]));
    std::memcpy(out->ground, sky[2], sizeof(sky[2]));
    std::memcpy(out->sunColour, sky[3], sizeof(sky[3]));

    out->sunGlow = settings.sunGlow;
    out->sunDisc = settings.sunDisc;
    out->hostBackground[0] = hostBackground.x;
    out->hostBackground[1] = hostBackground.y;
    out->hostBackground[2] = hostBackground.z;
    out->sunDir[0] = sunDir.x;
    out->sunDir[1] = sunDir.y;
    out->sunDir[2] = sunDir.z;
    out->warmGlow = Clamp01f(settings.sunWarmth);
    // Defaults for a renderer that applies the gamma itself; WriterFinish replaces both from the
    // host's colour mode.
    out->gammaMode = 1;
    out->linearMode = 0;
    return out;
}

}  // namespace owfinish
