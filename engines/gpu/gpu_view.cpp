// Begin's view record: camera, region, sun and sky light, haze, march and lighting
// controls, mesh and weather fields, and the exact-march mask.
#include "engines/gpu/gpu_begin_steps.h"

#include "common/developer_folder.h"
#include "engines/cloud/cloud_math.h"
#include "engines/finish/finish.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace owgpu {
namespace {

// Pi over 180.
constexpr float kDegToRad = 0.017453292519943295f;
// A fixed seed, the same in every view record.
constexpr uint32_t kViewSeed = 0x9E3779B9u;

float3 ToFloat3(const owfinish::Float3& v) { return make_float3(v.x, v.y, v.z); }
float3 Scale(const owfinish::Float3& v, float s) { return make_float3(v.x * s, v.y * s, v.z * s); }
// A weighted sum of two colours, then scaled. E.g. weights 0.5 and 0.5 with s = 0.3 give 0.15 of
// each.
float3 Mix(const owfinish::Float3& a, float wa, const owfinish::Float3& b, float wb, float s) {
    return make_float3((a.x * wa + b.x * wb) * s, (a.y * wa + b.y * wb) * s, (a.z * wa + b.z * wb) * s);
}

// cos of an angle in degrees clamped to 0..90.
float CosDegrees(float degrees) { return std::cos(std::max(std::min(degrees, 90.0f), 0.0f) * kDegToRad); }

// Appends one line to the developer log, cut at 255 characters. Only the z of the sky ambient and
// the x of the sun colour are logged.
void LogSkyLine(const ViewDev& v, const RenderSettings& s) {
    char line[256];
    std::snprintf(line, sizeof line,
                  "sunW %.3f %.3f %.3f skyAuto %d haze %.4f %.4f %.4f skyAmb %.4f sunCol %.4f amt %.3f\n",
                  static_cast<double>(v.sunDir.x), static_cast<double>(v.sunDir.y), static_cast<double>(v.sunDir.z),
                  s.skyAuto, static_cast<double>(v.hazeColour.x), static_cast<double>(v.hazeColour.y),
                  static_cast<double>(v.hazeColour.z), static_cast<double>(v.skyAmbient.z),
                  static_cast<double>(v.sunColour.x), static_cast<double>(v.hazeAmount));
    wh::AppendDeveloperLog("sky_debug.txt", line);
}

}  // namespace

// 7 for a full render, 0 for preview. OLK_EXACT_OFF forces 0. OLK_EXACT_MASK replaces only a
// nonzero mask, so it cannot turn the exact march on in preview or with OFF set. Text atoi cannot
// read gives 0.
int32_t ExactMask(bool preview) {
    int32_t mask = preview ? 0 : 7;
    if (std::getenv("OLK_EXACT_OFF") != nullptr) mask = 0;
    if (const char* value = std::getenv("OLK_EXACT_MASK"); value != nullptr && mask != 0) mask = std::atoi(value);
    return mask;
}

void FillViewRecord(const FrameParams& frame, const RenderSettings& s, int32_t layerCount, int32_t elementsOn,
                    ViewDev* out) {
    ViewDev v{};
    v.camera = CameraFromRows(frame.camera, frame.fov, frame.ortho, frame.orthoWidth);
    v.previousCamera = CameraFromRows(frame.prevCamera, frame.prevFov, frame.prevOrtho, frame.prevOrthoWidth);
    v.previousValid = frame.prevCameraValid;
    v.width = frame.width;
    v.height = frame.height;
    const std::array<int32_t, 4>& r = frame.region;
    // The region is used only when non-empty, then clamped to the image. E.g. (-10, 0, 5000, 300)
    // on 1920x1080 gives (0, 0, 1920, 300). Otherwise the zeroed v{} plus the full width and
    // height cover the whole image.
    if (r[0] < r[2] && r[1] < r[3]) {
        v.regionX0 = std::max(r[0], 0);
        v.regionY0 = std::max(r[1], 0);
        v.regionX1 = std::min(r[2], frame.width);
        v.regionY1 = std::min(r[3], frame.height);
    } else {
        v.regionX1 = frame.width;
        v.regionY1 = frame.height;
    }
    v.tanHalfFov = std::tan(frame.fov / 2.0f);
    // Height over width: 1080/1920 gives 0.5625. pixelAngle spreads the full tangent width over
    // the pixel columns.
    v.aspect = static_cast<float>(frame.height) / static_cast<float>(frame.width);
    v.pixelAngle = 2.0f * v.tanHalfFov / static_cast<float>(frame.width);
    v.halfOrthoWidth = frame.orthoWidth / 2.0f;

    // Sun and sky light from the procedural sky; the environment may replace them.
    v.sunDir = FrameSunDirection(frame);
    const owfinish::Float3 sun{v.sunDir.x, v.sunDir.y, v.sunDir.z};
    owfinish::Float3 zenith, horizon, ground, sunFactor;
    owfinish::SunSkyByElevation(s, sun, &zenith, &horizon, &ground, &sunFactor);
    const owfinish::Float3 tint = owfinish::SunWarmthTint(s.sunWarmth, owfinish::MakeFloat3(s.sunTint), s.sunIntensity);
    v.sunColour = make_float3(tint.x * sunFactor.x, tint.y * sunFactor.y, tint.z * sunFactor.z);
    v.skyAmbient = Mix(horizon, 0.5f, zenith, 0.5f, 0.3f * s.giStrength);
    // Sun height clamped to 0..1 gives a 0.15 floor at or below the horizon and 1.0 at the zenith.
    // E.g. z = 0.5 gives 0.575, before intensity and bounce.
    const float lit = (olcloud::Clamp01F(v.sunDir.z) * 0.85f + 0.15f) * s.sunIntensity * s.groundBounce;
    v.groundAmbient = Scale(owfinish::MakeFloat3(s.ground), lit);
    v.hazeColour = ToFloat3(horizon);
    // Haze is on only past a distance of 1. A negative amount also turns it off, and any other
    // amount is clamped to 0..1.
    const bool haze = s.hazeDistance > 1.0f;
    v.hazeInvDist = haze ? 1.0f / s.hazeDistance : 0.0f;
    v.hazeAmount = haze && s.hazeAmount >= 0.0f ? olcloud::Clamp01F(s.hazeAmount) : 0.0f;

    // March and lighting controls.
    v.stepQuality = s.stepQuality > 0.1f ? s.stepQuality : 0.1f;
    // Step controls and light reach are floored at 0.1, so zero or negative settings still give a
    // positive value.
    v.pixelStep = s.pixelStep > 0.1f ? s.pixelStep : 0.1f;
    v.ambientFloor = s.ambientFloor;
    v.shadowDensity = s.shadowDensity;
    v.msBoost = s.msBoost;
    v.silverLining = s.silverLining;
    v.powder = s.powder;
    v.lightReach = s.lightReach > 0.1f ? s.lightReach : 0.1f;
    v.giOn = s.gi != 0 ? 1.0f : 0.0f;
    v.densityMul = olcloud::MaxF(s.densityMul, 0.0f);
    v.frameTime = frame.frameTime;
    // At least 32 steps, whatever the setting.
    v.maxSteps = std::max(s.maxSteps, 32);
    v.emptySkip = s.emptySkip;
    v.elementsOn = elementsOn;
    v.layerCount = layerCount;
    v.exactMask = ExactMask(frame.preview != 0);

    // Lightning look; the bolts themselves are uploaded later.
    v.glowRadius = olcloud::MaxF(s.ltGlow * 1000.0f, 50.0f);
    // The halo is never negative.
    v.halo = olcloud::MaxF(s.ltHalo, 0.0f);
    v.seed = kViewSeed;

    // Meshes, camera effects and weather.
    v.meshOn = s.meshOn;
    v.meshRefl = s.meshRefl;
    v.meshLights = s.meshLights;
    v.cloudShadows = s.cloudShadows;
    v.noWeather = frame.materialEditor;
    v.lensRadius = frame.aperture;
    v.focusDistance = frame.focusDistance;
    v.shutter = frame.shutter;
    v.motionBlur = frame.motionBlur;
    v.aoDist = s.aoDist;
    v.aoAmount = s.aoAmount;
    v.emitMul = s.emitMul;
    v.meshAmbient = Mix(horizon, 0.45f, zenith, 0.55f, s.giStrength * 0.4f);
    // The material editor turns weather off: noWeather is set and snow and wet stay 0.
    const bool weather = frame.materialEditor == 0;
    v.snowOn = s.snowOn != 0 && weather ? 1 : 0;
    v.snowShelter = s.snowShelter;
    v.wetOn = s.wetOn != 0 && weather ? 1 : 0;
    v.snowAmount = s.snowAmount;
    // The snow band runs from maxSlope - soft/2 (flat) to maxSlope + soft/2 (steep), each clamped
    // to 0..90 degrees. E.g. 40 and 20 give cos 30 ≈ 0.866 and cos 50 ≈ 0.643.
    v.snowCosFlat = CosDegrees(s.snowMaxSlope - s.snowSoft / 2.0f);
    v.snowCosSteep = CosDegrees(s.snowMaxSlope + s.snowSoft / 2.0f);
    // Keeps the steep limit at least 0.001 below the flat one, so the blend has width. This covers
    // soft = 0, both ends clamped to the same bound, and NaN, which the negated test also catches.
    if (!(v.snowCosSteep <= v.snowCosFlat - 0.001f)) v.snowCosSteep = v.snowCosFlat - 0.001f;
    v.snowPatch = s.snowPatch;
    // Sizes are floored at 0.01, so each reciprocal stays finite.
    v.snowInvSize = 1.0f / olcloud::MaxF(s.snowSize, 0.01f);
    v.snowColour = make_float3(s.snowColor[0], s.snowColor[1], s.snowColor[2]);
    v.snowRough = s.snowRough;
    v.snowSparkle = s.snowSparkle;
    v.snowShelterDist = olcloud::MaxF(s.snowShelterDist, 0.01f);
    v.snowLine = s.snowLine;
    // A snow line at or below -99999 counts as off, with an inverse fade of 0.
    v.snowLineInvFade = s.snowLine > -99999.0f ? 1.0f / olcloud::MaxF(s.snowLineFade, 0.01f) : 0.0f;
    v.wetAmount = s.wetAmount;
    v.puddles = s.puddles;
    v.puddleInvSize = 1.0f / olcloud::MaxF(s.puddleSize, 0.01f);

    // The sky line is logged only when OLK_DEBUG_SKY is set.
    if (std::getenv("OLK_DEBUG_SKY") != nullptr) LogSkyLine(v, s);
    *out = v;
}

}  // namespace owgpu
