// Ivy laid out as vine paths that creep up or hang down the walls of the targets,
// found by casting back onto the wall at every step.
#pragma once

#include "common/vec_math.h"
#include "growth/plan/growth_plan.h"
#include "growth/measure/surface_sample.h"
#include "growth/bvh/triangle_bvh.h"

#include <cstdint>
#include <vector>

namespace wh {

// What the ivy steps read from the current planning run.
struct IvyRun {
    const whbvh::TriangleBvh* bvh = nullptr;
    float unitsPerMetre = 1.0f;
    float horizon = 50.0f;  // years, already at least 0.5
    float pace = 1.0f;      // already at least 0.1
    float plantSize = 1.0f;
    int32_t ivyBrush = -1;  // index of "Ivy" in BuiltInBrushes()
    GrowthPlan* plan = nullptr;
};

inline constexpr int kMaxVinesPerClimb = 24;

// Walks a path along the wall from `start` (vertical +1 climbs, -1 hangs down),
// appending one point per 0.25 m step until `length` metres are walked, the wall is
// lost, or the walk meets a surface that is not a wall. `endPosition`/`endNormal` may
// be null.
void WalkVine(const IvyRun& run, const Vec3& start, const Vec3& normal, float vertical, float drift,
              uint32_t seed, float length, std::vector<StrokePoint>& path, Vec3* endPosition,
              Vec3* endNormal);

// Climbing ivy from a wall sample, with side branches; at most 24 vines per call.
// `side` is the sample's measured side (+1 or -1).
void GrowIvyClimb(const IvyRun& run, const Sample& sample, float side, uint32_t seed, float birth,
                  float rate);

// Hanging ivy: finds the top of the wall above the sample and hangs 3 to 7 strands.
void GrowIvyCurtains(const IvyRun& run, const Sample& sample, float side, uint32_t seed, float birth,
                     float rate);

}  // namespace wh
