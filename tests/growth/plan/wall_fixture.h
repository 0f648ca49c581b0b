// Small scenes for the ivy and planner tests: a wall facing -y with a roof above it,
// and the ground plane.
#pragma once

#include "common/vec_math.h"
#include "growth/measure/measure_records.h"
#include "growth/plan/growth_plan.h"
#include "growth/measure/surface_sample.h"

#include <cstdint>
#include <vector>

namespace wh::testing {

inline Sample MakeSample(const Vec3& p, const Vec3& n, int32_t triangle, float weight) {
    return Sample{{p.x, p.y, p.z}, {n.x, n.y, n.z}, triangle, weight};
}

// Fields of an open, wet, half-sunny place measured from the front.
inline Fields OpenFields() {
    Fields f{};
    f.skyView = 1.0f;
    f.rain = 1.0f;
    f.sun = 0.3f;
    f.open = 1.0f;
    f.side = 1.0f;
    return f;
}

inline void AddQuad(TargetTriangles& t, const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, uint32_t id) {
    const Vec3 corners[6] = {a, b, c, a, c, d};
    for (const Vec3& p : corners) {
        t.triangles.push_back(p.x);
        t.triangles.push_back(p.y);
        t.triangles.push_back(p.z);
    }
    t.materialIds.push_back(id);
    t.materialIds.push_back(id);
}

// A wall in the plane y = 0 from x = -halfWidth to +halfWidth and z = 0 to height,
// its open side towards -y; above it a roof rising at 45 degrees away from the wall.
inline void AddWallWithRoof(TargetTriangles& t, float halfWidth, float height, uint32_t wallId = 4) {
    AddQuad(t, {-halfWidth, 0, 0}, {halfWidth, 0, 0}, {halfWidth, 0, height}, {-halfWidth, 0, height}, wallId);
    AddQuad(t, {-halfWidth, 0, height}, {halfWidth, 0, height}, {halfWidth, 10, height + 10},
            {-halfWidth, 10, height + 10}, 5);
}

inline void AddGround(TargetTriangles& t, float half, float z = 0.0f, uint32_t id = 1) {
    AddQuad(t, {-half, -half, z}, {half, -half, z}, {half, half, z}, {-half, half, z}, id);
}

}  // namespace wh::testing
