// The growth planner: decides from measured samples which plants and ivy vines grow
// where, when each is born and how fast it grows, within a triangle budget.
#pragma once

#include "growth/measure/measure_records.h"
#include "growth/plan/growth_plan.h"
#include "growth/measure/surface_sample.h"
#include "growth/bvh/triangle_bvh.h"

#include <cstdint>
#include <string>
#include <vector>

namespace wh {

// Indices into BuiltInBrushes() of the brushes the planner plants; -1 when missing
// (a missing "Tall Grass" falls back to "Dry Grass").
struct PlannerBrushIndices {
    int32_t wildGrass = -1;
    int32_t dryGrass = -1;
    int32_t weeds = -1;
    int32_t dandelions = -1;
    int32_t redPoppies = -1;
    int32_t fern = -1;
    int32_t ivy = -1;
    int32_t bush = -1;
    int32_t youngTree = -1;
    int32_t deadTree = -1;
    int32_t mossClumps = -1;
    int32_t tallGrass = -1;
};
PlannerBrushIndices PlannerBrushIds();

// Surface categories: what grows on a surface (see planner_categories.cpp).
enum SurfaceKind : int32_t {
    kSurfaceWall = 0,
    kSurfaceBare = 1,
    kSurfaceRoof = 2,
    kSurfaceHardGround = 3,
    kSurfacePaving = 4,
    kSurfaceSoftGround = 5,
    kSurfaceLawn = 6,
    kSurfaceBalcony = 7,
    kSurfaceVehicle = 8,
    kSurfaceOther = 9,
};
// The category of a city material id; 0 and unknown ids are kSurfaceOther.
SurfaceKind SurfaceCategory(uint32_t cityMaterialId);

// Mean triangle count of one plant of a built-in brush; 0 for an index outside the
// table. Built once per process from eight sample plants per brush.
float TrianglesPerPlant(int32_t brushIndex);

// Plans the growth of the whole target set into `plan` (replaced). `fields` is
// parallel to `samples`; `bvh` is built from the same targets. Returns false with an
// error text when the inputs do not fit together; the plan is then empty.
bool PlanGrowth(const TargetTriangles& targets, const std::vector<Sample>& samples,
                const std::vector<Fields>& fields, const whbvh::TriangleBvh& bvh, float unitsPerMetre,
                const PlannerSettings& settings, GrowthPlan& plan, std::string& error);

}  // namespace wh
