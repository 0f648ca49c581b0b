// Internal to the planner: the state of one planning run and its per-sample steps.
#pragma once

#include "growth/plan/growth_planner.h"
#include "growth/plan/ivy_paths.h"

#include <cstdint>
#include <vector>

namespace wh {

struct PlannerRun {
    const TargetTriangles* targets = nullptr;
    const std::vector<Sample>* samples = nullptr;
    const std::vector<Fields>* fields = nullptr;
    const whbvh::TriangleBvh* bvh = nullptr;
    const PlannerSettings* settings = nullptr;
    GrowthPlan* plan = nullptr;
    float unitsPerMetre = 1.0f;

    // Derived once per run.
    float horizon = 50.0f;      // at least 0.5
    float pace = 1.0f;          // at least 0.1
    float defaultArea = 1.0f;   // square metres of a sample without a weight
    float areaRadius = 0.0f;    // scene units
    float outerRadius = 0.0f;   // scene units, end of the fade ring
    PlannerBrushIndices brushes;
    std::vector<float> trianglesPerPlant;  // read once per run, by brush index
    IvyRun ivy;

    // Pass state.
    bool estimating = true;
    float thinning = 1.0f;
    double estimate = 0.0;
};

// One sample as the placement rows see it, with its per-sample values.
struct PlannerSample {
    Vec3 position;      // scene units
    Vec3 normal;        // surface normal as sampled
    float side = 1.0f;  // measured side, +1 or -1
    float area = 1.0f;  // square metres it stands for
    float f = 1.0f;     // growth area factor
    uint32_t h = 0;     // position hash
    float r0 = 0.0f;    // r(h)
    float up = 0.0f;    // how far the open side faces up
    float wet = 0.0f;
    float sh = 1.0f;     // 0 under an overhang
    float o = 0.0f;      // enclosed
    float early = 1.0f;  // wet places start earlier
};

// Birth range, size and growth time of one placement row.
struct PlacementShape {
    float size = 1.0f;
    float birthLo = 0.0f;
    float birthHi = 1.0f;
    float growth = 1.0f;
};

// Places (or, while estimating, counts) one kind of plant on one sample. A brush
// index below 0 or a density of 0 or less does nothing. `position`/`normal` override
// the sample's when given.
void ScatterPlants(PlannerRun& run, int32_t role, int32_t brush, const PlannerSample& sample,
                   float density, uint32_t seed, const PlacementShape& shape,
                   const Vec3* position = nullptr, const Vec3* normal = nullptr);

// Runs the placement rows of the sample's category (everything but walls).
void PlaceByCategory(PlannerRun& run, SurfaceKind category, const PlannerSample& sample,
                     const Fields& fields);

// One pass over all samples, estimating or placing.
void PlanPass(PlannerRun& run, bool estimating, float thinning);

}  // namespace wh
