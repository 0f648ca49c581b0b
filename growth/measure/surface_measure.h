// Surface measuring: for every sample, one Fields record describing its surroundings
// (sky, rain, sun, openness, ledges and overhangs, drop, height, open side), measured
// by one kernel launch against a BVH of the scene plus a ground plane at its lowest z.
// Nothing stays on the device between calls.
#pragma once

#include "growth/bvh/bnode.h"
#include "growth/bvh/bvh_build_workspace.h"
#include "growth/measure/fields_params.h"
#include "growth/measure/measure_records.h"
#include "growth/measure/surface_sample.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace wh {

// The host-side copy of the scene for one call: BVH nodes and order, triangles in slot
// order as corner A, edge B - A, edge C - A (w 0), each slot's unit normal z (0 when
// degenerate) and the bounds of every corner.
struct GpuScene {
    std::vector<whbvh::BNode> nodes;
    std::vector<int32_t> order;
    std::vector<float4> tri;
    std::vector<float> nz;
    float boundsMin[3] = {1e30f, 1e30f, 1e30f};
    float boundsMax[3] = {-1e30f, -1e30f, -1e30f};
};

// Builds the scene copy from a soup of 9 floats per triangle (whole triangles only).
// workspace: the caller's BVH build buffers (bvh_build_workspace.h), or null.
void PrepareGpuScene(std::span<const float> triangles, GpuScene& scene,
                     whbvh::BvhBuildWorkspace* workspace = nullptr);

// Fills the sun directions of the settings' sun path (x, y, z, weight 1), keeping only
// positions higher than 0.02 above the horizon; returns how many were kept.
int FillSunPath(const MeasureSettings& settings, float (&sun)[kMaxSunDirections][4]);

// Measures every sample against the soup (scene units, world space). On success fields
// holds one record per sample; on failure it is empty and error says why. Blocks until
// the results are on the host; timings, when given, receives the three phase times.
// workspace: the caller's BVH build buffers (bvh_build_workspace.h), or null.
// failure (optional) hears, beside the error's words, whether memory ran out and what
// the failing step did, in plain words.
bool MeasureFields(std::span<const float> triangles, std::span<const Sample> samples, const MeasureSettings& settings,
                   std::vector<Fields>& fields, std::string& error, MeasureTimings* timings = nullptr,
                   whbvh::BvhBuildWorkspace* workspace = nullptr, MeasureFailure* failure = nullptr);

}  // namespace wh
