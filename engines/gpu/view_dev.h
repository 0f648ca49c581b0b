// The device record of one frame's view, passed by value to every pass. Begin fills it
// from the frame and the settings (see gpu_view.cpp).
#pragma once

#include "engines/records/finish_const.h"
#include "engines/records/gpu_camera.h"
#include "platform/cuda/runtime.h"

#include <stddef.h>
#include <stdint.h>

namespace owgpu {

struct ViewDev {
    Camera camera;
    Camera previousCamera;
    int32_t previousValid;
    int32_t width, height;
    int32_t regionX0, regionY0, regionX1, regionY1;  // the pixels a pass renders, x1 and y1 exclusive
    float tanHalfFov;
    float aspect;  // height / width
    float pixelAngle;
    float halfOrthoWidth;
    float3 sunDir;  // unit
    float3 sunColour;
    float3 skyAmbient;
    float3 groundAmbient;
    float3 hazeColour;
    float hazeInvDist;
    float hazeAmount;
    float stepQuality;
    float pixelStep;
    float ambientFloor;
    float shadowDensity;
    float msBoost;
    float silverLining;
    float powder;
    float lightReach;
    float giOn;  // 1 or 0
    float densityMul;
    float frameTime;
    int32_t maxSteps;
    int32_t emptySkip;
    int32_t elementsOn;
    int32_t layerCount;
    int32_t exactMask;    // 7 for a final render, 0 for a preview
    const float4* bolts;  // two float4 per segment: (a, radius), (b, brightness); null without bolts
    const float4* flashes;  // (position, intensity); null without flashes
    int32_t boltCount;
    int32_t flashCount;
    float3 flashColour;
    float glowRadius;
    float halo;
    uint32_t seed;
    int32_t meshOn, meshRefl, meshLights, cloudShadows;
    int32_t noWeather;  // a material-editor sample
    float lensRadius, focusDistance;
    float shutter;
    int32_t motionBlur;
    float aoDist, aoAmount, emitMul;
    float3 meshAmbient;
    int32_t snowOn;
    int32_t snowShelter;
    int32_t wetOn;
    float snowAmount;
    float snowCosSteep;
    float snowCosFlat;
    float snowPatch;
    float snowInvSize;
    float3 snowColour;
    float snowRough, snowSparkle;
    float snowShelterDist;
    float snowLine;
    float snowLineInvFade;
    float wetAmount, puddles;
    float puddleInvSize;
    owfinish::FinishConst finish;
};
// No padding anywhere: every word is a field.
static_assert(sizeof(ViewDev) == 784 && alignof(ViewDev) == 8);
static_assert(offsetof(ViewDev, previousCamera) == 60);
static_assert(offsetof(ViewDev, previousValid) == 120);
static_assert(offsetof(ViewDev, regionX0) == 132);
static_assert(offsetof(ViewDev, tanHalfFov) == 148);
static_assert(offsetof(ViewDev, sunDir) == 164);
static_assert(offsetof(ViewDev, hazeColour) == 212);
static_assert(offsetof(ViewDev, hazeInvDist) == 224);
static_assert(offsetof(ViewDev, densityMul) == 268);
static_assert(offsetof(ViewDev, maxSteps) == 276);
static_assert(offsetof(ViewDev, exactMask) == 292);
static_assert(offsetof(ViewDev, bolts) == 296);
static_assert(offsetof(ViewDev, flashes) == 304);
static_assert(offsetof(ViewDev, boltCount) == 312);
static_assert(offsetof(ViewDev, flashColour) == 320);
static_assert(offsetof(ViewDev, seed) == 340);
static_assert(offsetof(ViewDev, meshOn) == 344);
static_assert(offsetof(ViewDev, noWeather) == 360);
static_assert(offsetof(ViewDev, lensRadius) == 364);
static_assert(offsetof(ViewDev, motionBlur) == 376);
static_assert(offsetof(ViewDev, meshAmbient) == 392);
static_assert(offsetof(ViewDev, snowOn) == 404);
static_assert(offsetof(ViewDev, snowCosSteep) == 420);
static_assert(offsetof(ViewDev, snowColour) == 436);
static_assert(offsetof(ViewDev, snowLineInvFade) == 464);
static_assert(offsetof(ViewDev, puddleInvSize) == 476);
static_assert(offsetof(ViewDev, finish) == 480);

}  // namespace owgpu
