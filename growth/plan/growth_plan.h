// The planner's input and output records: target triangles with their city material
// ids, the planning settings, and the plan of plants and ivy vines it writes.
#pragma once

#include "common/vec_math.h"
#include "growth/generator/stroke_point.h"

#include <array>
#include <cstdint>
#include <vector>

namespace wh {

// The targets' world triangles (9 floats each, scene units) and one city material id
// per triangle (the city generator's id + 1; 0 for triangles of other meshes).
struct TargetTriangles {
    std::vector<float> triangles;
    std::vector<uint32_t> materialIds;
};

// Argument record of a planning run. Multipliers scale the planting densities of one
// planner role; 1 is the normal amount.
struct PlannerSettings {
    float horizon = 50.0f;        // years planned ahead (at least 0.5 is used)
    float weeds = 1.0f;           // role 0
    float grass = 1.0f;           // role 1, and bushes of role 8
    float meadow = 1.0f;          // tall grass, role 7
    float ivy = 1.0f;             // role 2
    float onCars = 1.0f;          // role 3
    float moss = 1.0f;            // role 4
    float balconies = 1.0f;       // role 5
    float trees = 1.0f;           // role 6
    float plantSize = 1.0f;       // scale of every planned plant and vine
    float pace = 1.0f;            // growth pace (at least 0.1 is used)
    float areaCentre[3] = {0.0f, 0.0f, 0.0f};  // scene units; x and y are used
    float areaRadius = 0.0f;      // metres; 0 or less: no area limit
    float areaFalloff = 0.0f;     // fade ring width as a fraction of the radius
    int32_t plantLimit = 4000000;
    float budget = 1.5e7f;        // triangle budget
    int32_t seed = 7;
    float sampleDensity = 1.0f;   // measured samples per square metre
};
static_assert(sizeof(PlannerSettings) == 80, "PlannerSettings holds 20 four-byte fields");

struct PlannedPlant {
    int32_t brush = -1;  // index into BuiltInBrushes()
    Vec3 position;       // scene units
    Vec3 normal;
    uint32_t seed = 0;
    float scale = 1.0f;
    float birth = 0.0f;       // year
    float growthTime = 1.0f;  // years
    int32_t role = 0;         // planner role 0..8 that placed it
};

struct PlannedVine {
    int32_t brush = -1;
    std::vector<StrokePoint> path;  // scene units
    uint32_t seed = 0;
    float scale = 1.0f;
    float birth = 0.0f;       // year
    float growthRate = 0.0f;  // metres of path per year
};

// Planner roles; each has a placement counter in GrowthPlan::counters.
enum PlannerRole : int32_t {
    kRoleWeeds = 0,
    kRoleGrass = 1,
    kRoleIvy = 2,
    kRoleVehicles = 3,
    kRoleMoss = 4,
    kRoleBalconies = 5,
    kRoleTrees = 6,
    kRoleMeadow = 7,
    kRoleBushes = 8,
};
inline constexpr int kPlannerRoleCount = 9;
// The tenth counter: plants refused at the plant limit.
inline constexpr int kRefusedCounter = 9;

struct GrowthPlan {
    std::vector<PlannedPlant> plants;
    std::vector<PlannedVine> vines;
    std::array<int32_t, 10> counters{};
    double estimate = 0.0;   // triangles estimated before thinning
    float thinning = 1.0f;   // 1 = none
    float horizon = 50.0f;   // the settings' horizon as given
};

}  // namespace wh
