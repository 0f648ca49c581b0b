// The scene's lights as MeshLight records for the GPU engine's mesh shading:
// standard lights with their decay and spot cone, photometric lights with
// their real-world intensity and emitter shape. Host thread only.
#pragma once

#include "engines/records/mesh_scene.h"
#include "engines/records/render_settings.h"
#include "platform/host/core/time_value.h"

#include <vector>

class INode;

// Photometric emitter type codes, in pairs.
inline constexpr int kEmitterCylinderA = 534, kEmitterCylinderB = 535;
inline constexpr int kEmitterRectangleA = 536, kEmitterRectangleB = 537;
inline constexpr int kEmitterDiscA = 538, kEmitterDiscB = 539;
inline constexpr int kEmitterSphereA = 540, kEmitterSphereB = 541;
inline constexpr int kEmitterCylinderC = 542, kEmitterCylinderD = 543;

// Appends the records of the light nodes in order, at most 64 in the scene.
// Lights that are off, directional, ambient, drive the sky (class names with
// "sun" or "sky") or whose state does not evaluate are skipped. sigma is the
// extraction's unit scale (metres per scene unit, or 1). With the environment
// variable OW_DEBUG_LIGHTS set, each record also gets a line in the developer
// folder's lights_debug.txt.
void AddSceneLights(const std::vector<INode*>& lightNodes, TimeValue t, float sigma, const RenderSettings& settings,
                    owgpu::MeshScene& scene);
