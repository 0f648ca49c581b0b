// The per-frame record handed to the GPU engine's Begin. Its pointers borrow from the
// render job, which outlives the frame.
#pragma once

#include "engines/records/env_image.h"
#include "engines/records/lightning_records.h"
#include "engines/records/mesh_scene.h"

#include <array>
#include <cstdint>

// Camera frame as 12 floats: position, then the unit X, Y and Z axes.
inline constexpr std::array<float, 12> kUnitCameraRows = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};

struct FrameParams {
    int32_t width = 640;
    int32_t height = 360;
    std::array<float, 12> camera = kUnitCameraRows;
    float fov = 0.9f;
    int32_t ortho = 0;
    float orthoWidth = 1000.0f;
    std::array<float, 12> prevCamera = kUnitCameraRows;
    float prevFov = 0.9f;
    int32_t prevOrtho = 0;
    float prevOrthoWidth = 1000.0f;
    int32_t prevCameraValid = 0;
    std::array<float, 3> sunDir{0.3f, 0.2f, 0.9f};
    std::array<float, 3> background{0.5f, 0.5f, 0.5f};
    float frameTime = 1.0f / 24.0f;
    std::array<int32_t, 4> region{};  // x0, y0, x1, y1; a non-empty region crops
    int32_t hasElements = 0;
    int32_t preview = 0;
    float timeSeconds = 0.0f;
    const float* strikeTargets = nullptr;  // x, y, z each
    int32_t strikeTargetCount = 0;
    const owgpu::MeshScene* meshScene = nullptr;
    float aperture = 0.0f;
    float focusDistance = 0.0f;
    int32_t motionBlur = 0;
    float shutter = 0.5f;
    int32_t materialEditor = 0;
    const owgpu::EnvImage* envImage = nullptr;
    float envMul = 1.0f;
    float envRotation = 0.0f;
    int32_t envSun = 1;
    const owgpu::BoltSegment* boltSegments = nullptr;
    int32_t boltSegmentCount = 0;
    const owgpu::FlashLight* flashLights = nullptr;
    int32_t flashLightCount = 0;
    std::array<float, 3> flashColour{0.85f, 0.9f, 1.0f};
};
