/*
 * Holds the shared geometry and colour steps of the plant generator: basis and rotation helpers,
 * the triangle emitter, leaf and flower shapes, per-plant colours and a saturating float-to-int.
 * AddFlower and PickPlantColours consume draws from the build state's random stream. Moving or
 * adding a Draw call therefore changes every later shape a seed gives. EmitTriangle is the one
 * step here that writes to the mesh, and every shape above it ends in that call.
 */
#include "growth/generator/plant_build_state.h"

#include <algorithm>
#include <cmath>

namespace wh {

void MakeBasis(const Vec3& d, Vec3& u, Vec3& v) {
    // The helper axis is +Z unless d is nearly vertical (|z| at least 0.9); there +X is used so
    // the cross product does not shrink towards zero. Example: d = (0,0,1) gives u = (0,-1,0) and
    // v = (1,0,0).
    const Vec3 h = std::fabs(d.z) >= 0.9f ? Vec3{1.0f, 0.0f, 0.0f} : Vec3{0.0f, 0.0f, 1.0f};
    u = UnitOrUp(Cross(h, d));
    v = Cross(d, u);
}

Vec3 RotateAboutAxis(const Vec3& v, const Vec3& k, float angle) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    // Rodrigues' formula keeps v's length only when k is unit length. Callers pass axes already
    // normalised with UnitOrUp.
    return v * c + Cross(k, v) * s + k * (Dot(k, v) * (1.0f - c));
}

void EmitTriangle(PlantBuildState& s, const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& colour,
                  PlantPart part, float shade) {
    const float u = s.unitsPerMetre;
    // The only place metres become scene units, so every builder above works in metres.
    const Vec3 corners[3] = {a * u, b * u, c * u};
    for (const Vec3& p : corners) {
        s.mesh.positions.push_back(p.x);
        s.mesh.positions.push_back(p.y);
        s.mesh.positions.push_back(p.z);
    }
    // Each triangle gets one flat colour (three floats, scaled by shade) and one part byte, while
    // its positions take nine floats.
    s.mesh.colours.push_back(colour.x * shade);
    s.mesh.colours.push_back(colour.y * shade);
    s.mesh.colours.push_back(colour.z * shade);
    s.mesh.parts.push_back(static_cast<uint8_t>(part));
}

namespace {

// 0.65 + 0.35 |z| of the unit face normal; a degenerate triangle normalises to +Z,
// which gives shade 1.
float LeafShade(const Vec3& a, const Vec3& b, const Vec3& c) {
    const Vec3 n = UnitOrUp(Cross(b - a, c - a));
    return 0.65f + 0.35f * std::fabs(n.z);
}

}  // namespace

void AddLeaf(PlantBuildState& s, const Vec3& base, const Vec3& dir, const Vec3& side, float length,
             float width) {
    const Vec3 tip = base + dir * length;
    // The leaf is widest at 45% of its length. Both side corners are lifted 0.18 of the width
    // along the leaf's normal, which folds the leaf slightly along its midrib.
    const Vec3 mid = base + dir * (0.45f * length);
    const Vec3 n = UnitOrUp(Cross(dir, side));
    const Vec3 left = mid + side * (0.5f * width) + n * (0.18f * width);
    const Vec3 right = mid - side * (0.5f * width) + n * (0.18f * width);
    EmitTriangle(s, base, left, tip, s.leaf, PlantPart::Leaf, LeafShade(base, left, tip));
    EmitTriangle(s, base, tip, right, s.leaf, PlantPart::Leaf, LeafShade(base, tip, right));
}

void AddFlower(PlantBuildState& s, const Vec3& centre, const Vec3& dir, float size, const Vec3& colour,
               PlantPart part) {
    // A petal count of 1 or 2 is raised to 3.
    const int n = std::max(3, s.brush.petals);
    const float fn = static_cast<float>(n);
    Vec3 u, v;
    MakeBasis(dir, u, v);
    for (int i = 0; i < n; ++i) {
        const float r = s.Draw();
        // Petal i sits at (i + 0.2 r) steps of 2π/n: even spacing jittered by at most a fifth of a
        // step. With n = 5 and i = 2, the petal lies between 144° and 158.4°.
        const float a = (static_cast<float>(i) + 0.2f * r) * kPlantTwoPi / fn;
        const Vec3 e = u * std::cos(a) + v * std::sin(a);
        // The base corners lie half a step either side of the petal's direction, so neighbouring
        // petals meet. The tip is lifted 0.35 size along dir.
        const Vec3 e1 = RotateAboutAxis(e, dir, -kPlantPi / fn);
        const Vec3 e2 = RotateAboutAxis(e, dir, kPlantPi / fn);
        const Vec3 tip = centre + e * size + dir * (0.35f * size);
        const Vec3 p1 = centre + e1 * (0.45f * size) + dir * (0.1f * size);
        const Vec3 p2 = centre + e2 * (0.45f * size) + dir * (0.1f * size);
        EmitTriangle(s, centre, p1, tip, colour, part, 1.0f);
        EmitTriangle(s, centre, tip, p2, colour, part, 1.0f);
    }
}

void PickPlantColours(const Brush& brush, PlantBuildState& s, Vec3& bark, Vec3& leaf, Vec3& petal) {
    const float var = brush.colourVar;
    // Draw order: r1 for brightness, r2 for hue, then petal red, green and blue, one draw each
    // (the bark lines between them draw nothing).
    const float r1 = s.Draw();
    const float r2 = s.Draw();
    // k scales every bark and leaf channel by 1 ± var. h shifts leaf red against leaf blue by up
    // to ±var/2. Example: var 0.15 with r1 near 1 gives k near 1.15.
    const float k = 1.0f + (2.0f * r1 - 1.0f) * var;
    const float h = (2.0f * r2 - 1.0f) * 0.5f * var;
    auto petalChannel = [&](float base) {
        const float r = s.Draw();
        // Each petal channel has its own factor of 1 ± var/2, so petals can change hue as well as
        // brightness.
        return std::min(1.0f, (1.0f + (2.0f * r - 1.0f) * 0.5f * var) * base);
    };
    bark.x = std::min(1.0f, k * brush.barkR);
    petal.x = petalChannel(brush.petalR);
    bark.y = std::min(1.0f, k * brush.barkG);
    petal.y = petalChannel(brush.petalG);
    bark.z = std::min(1.0f, k * brush.barkB);
    petal.z = petalChannel(brush.petalB);
    leaf.x = std::min(1.0f, k * brush.leafR * (1.0f + h));
    leaf.y = std::min(1.0f, k * brush.leafG);
    leaf.z = std::min(1.0f, k * brush.leafB * (1.0f - h));
}

int TruncToInt(float x) {
    constexpr float kLimit = 1073741824.0f;  // 2^30: leaves room for small sums
    // NaN is the only value not equal to itself.
    if (!(x == x)) return 0;
    // Clamping to ±2^30 before the cast keeps the conversion defined. Example: 1e20 becomes
    // 1073741824, and 3.9 truncates to 3.
    return static_cast<int>(std::clamp(x, -kLimit, kLimit));
}

}  // namespace wh
