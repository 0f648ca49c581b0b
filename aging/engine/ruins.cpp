/*
 * PlanRuins chooses tall buildings by a hash of the cell under their footprint centre, then gives
 * each chosen building a cut height and bite spheres placed on its sides. RuinTowers rebuilds that
 * plan and marks as removed each face of a chosen building that lies above a noisy cut line or
 * inside a noisy sphere. It adds up the removed area in square metres per building, then appends
 * rubble boxes around that building's footprint. The boxes hold six floats per building, and
 * faceBuilding maps each face to its building.
 */
#include "aging/engine/ruins.h"

#include "aging/engine/box_mesh.h"
#include "aging/engine/lattice_hash.h"
#include "aging/engine/mesh_view_access.h"
#include "aging/engine/value_noise.h"
#include "common/hash.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace wh {
namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
// The rubble cap for one tower, whatever its removed area.
constexpr int32_t kMaxRubblePieces = 6000;

// Box j of the buildings: minimum m and maximum M.
struct BoxView {
    const float* m;
    const float* M;
};
// Six floats per building: the minimum x, y, z, then the maximum.
BoxView BoxOf(const BuildingBoxes& b, size_t j) { return {b.boxes.data() + 6 * j, b.boxes.data() + 6 * j + 3}; }

// A point on side q (0 to 3: -x, +x, -y, +y) of a footprint, at t along it and `out` beyond it.
void SidePoint(const BoxView& b, int q, float t, float out, float& x, float& y) {
    // t runs from the side's start at 0 to its end at 1: side 1 of a box spanning x 0..10 and y
    // 0..20, with t 0.5 and out 2, gives (12, 10).
    switch (q) {
    case 0: x = b.m[0] - out; y = b.m[1] + t * (b.M[1] - b.m[1]); break;
    case 1: x = b.M[0] + out; y = b.m[1] + t * (b.M[1] - b.m[1]); break;
    case 2: x = b.m[0] + t * (b.M[0] - b.m[0]); y = b.m[1] - out; break;
    default: x = b.m[0] + t * (b.M[0] - b.m[0]); y = b.M[1] + out; break;
    }
}

void AddRubblePiece(const BoxView& b, uint32_t p, uint32_t j, uint32_t seed, float upm, MeshEdits& edits) {
    // Each piece depends only on its index, its building and the seed, so the same settings give
    // the same rubble.
    const uint32_t h = Lowbias32((p * 0x165667B1u) ^ (j * 0x27D4EB2Du) ^ seed);
    const float a = Lowbias01(h);
    // The power of 1.8 pulls pieces toward the wall: a value of 0.5 gives about 0.29 times 7 m,
    // close to 2 m out.
    const float out = std::pow(Lowbias01(h ^ 2u), 1.8f) * 7.0f * upm;  // distance from the footprint
    float px, py;
    // The side comes from a times 4; any result of 3 or more falls to the default case, the +y
    // side.
    SidePoint(b, static_cast<int>(4.0f * a), Lowbias01(h ^ 1u), out, px, py);

    // About one piece in seventeen is three times as wide but only 0.35 as tall.
    const bool big = Lowbias01(h ^ 3u) < 0.06f;
    const float scale = big ? 3.0f : 1.0f;
    const float hb = (Lowbias01(h ^ 6u) * 0.45f + 0.12f) * (big ? 0.35f : 1.0f) * upm;
    const float turn = Lowbias01(h ^ 7u) * kTwoPi;
    // The box centre sits half its height above the footprint base, plus a lift of up to 0.8 m
    // that shrinks to none at 7 m out.
    const float baseZ = b.m[2] + 0.5f * hb + (1.0f - out / (7.0f * upm)) * 0.8f * upm * Lowbias01(h ^ 8u);
    const float sx = (Lowbias01(h ^ 4u) * 0.9f + 0.25f) * scale * upm;
    const float sy = (Lowbias01(h ^ 5u) * 0.8f + 0.2f) * scale * upm;
    const float c = std::cos(turn), s = std::sin(turn);

    EditVertex corners[8];
    for (uint32_t k = 0; k < 8; ++k) {
        // Bits 0, 1 and 2 of k pick the x, y and z side of each corner, and each half extent is
        // jittered to 0.75 to 1.25 so the boxes are irregular.
        const float ex = (Lowbias01(h ^ (k + 11u)) * 0.5f + 0.75f) * ((k & 1) ? 0.5f : -0.5f) * sx;
        const float ey = (Lowbias01(h ^ (k + 23u)) * 0.5f + 0.75f) * ((k & 2) ? 0.5f : -0.5f) * sy;
        const float ez = (Lowbias01(h ^ (k + 37u)) * 0.6f + 0.7f) * ((k & 4) ? 0.5f : -0.5f) * hb;
        // Each corner is turned about z by `turn`, then moved to the point beside the wall.
        corners[k] = {{ex * c - ey * s + px, ex * s + ey * c + py, ez + baseZ},
                      -1,
                      {0.0f, 0.0f, 0.0f},
                      (ex + ((k & 4) ? ey : 0.0f)) / upm + 5.0f * a,
                      (ez + ey) / upm};
    }
    AppendBox(edits, corners, kRubbleId, -1);
}

}  // namespace

RuinPlan PlanRuins(const BuildingBoxes& buildings, const AgingSettings& s) {
    RuinPlan plan;
    const size_t count = buildings.BuildingCount();
    plan.chosen.assign(count, 0);
    // A cut at 1e30 lies above any face, so an unchosen building keeps every face.
    plan.cutHeight.assign(count, 1e30f);
    // All offsets start at 0, so an early return still leaves every building an empty sphere
    // range.
    plan.sphereOffsets.assign(count + 1, 0);
    if (s.ruinEvery < 1 || !(s.collapse > 0.0f) || count == 0) return plan;

    const float upm = ResolvedUnitsPerMetre(s.unitsPerMetre);
    const float age = AgingAge(s);
    // Collapse grows with age toward its capped value: at age 30 with collapse 1, d is 1 - e^-1,
    // about 0.63.
    const float d = age > 0.0f ? (1.0f - std::exp(-age / 30.0f)) * std::min(s.collapse, 2.0f) : 0.0f;
    // The negated test also rejects NaN.
    if (!(d > 0.001f)) return plan;
    plan.collapse = d;

    const auto seed = static_cast<uint32_t>(s.seed);
    for (size_t j = 0; j < count; ++j) {
        const BoxView b = BoxOf(buildings, j);
        const float height = b.M[2] - b.m[2];
        // Heights below towerHeight, counted in metres, or NaN are skipped.
        if (!(height / upm >= s.towerHeight)) continue;
        // 1 m cells of the footprint centre.
        const uint32_t cx = FloorToCell((double(b.m[0]) + b.M[0]) * 0.5 / upm);
        const uint32_t cy = FloorToCell((double(b.m[1]) + b.M[1]) * 0.5 / upm);
        const uint32_t g = Lowbias32(LatticeHash(cx, cy, 0) ^ seed ^ 0xB11Du);
        // The hash of the centre's 1 m cell decides the choice, so about one tower in ruinEvery
        // falls, whatever the building's index.
        if (g % static_cast<uint32_t>(s.ruinEvery) != 0) continue;
        plan.chosen[j] = 1;
        // The part cut off is min((0.22 to 0.42) times d, 0.55) of the height: with d 0.63 and a
        // midpoint value, the cut falls at about 80%.
        plan.cutHeight[j] = b.m[2] + (1.0f - std::min((Lowbias01(g ^ 5u) * 0.2f + 0.22f) * d, 0.55f)) * height;
        ++plan.ruinedCount;
    }

    for (size_t j = 0; j < count; ++j) {
        plan.sphereOffsets[j] = static_cast<int32_t>(plan.spheres.size());
        if (!plan.chosen[j]) continue;
        const BoxView b = BoxOf(buildings, j);
        // The number of bites is d times 5 plus 1, truncated: d 0.63 gives 4.
        const auto spheres = static_cast<uint32_t>(d * 5.0f + 1.0f);
        for (uint32_t k = 0; k < spheres; ++k) {
            const uint32_t h = Lowbias32((static_cast<uint32_t>(j) * 0x9E3779B1u) ^ seed ^ (k * 0x85EBCA77u));
            BiteSphere sphere;
            // Each sphere sits 20% to 80% up the standing part, below both the cut and the top, on
            // a side wall 15% to 85% along it.
            sphere.centre[2] = (Lowbias01(h ^ 2u) * 0.6f + 0.2f) * (std::min(plan.cutHeight[j], b.M[2]) - b.m[2]) + b.m[2];
            SidePoint(b, static_cast<int>(Lowbias01(h) * 4.0f), Lowbias01(h ^ 1u) * 0.7f + 0.15f, 0.0f,
                      sphere.centre[0], sphere.centre[1]);
            // The radius is 3 to 9 m, scaled by d + 0.5, but never by more than 1.5.
            sphere.radius = (Lowbias01(h ^ 3u) * 6.0f + 3.0f) * upm * std::min(d + 0.5f, 1.5f);
            plan.spheres.push_back(sphere);
        }
    }
    plan.sphereOffsets[count] = static_cast<int32_t>(plan.spheres.size());
    return plan;
}

void RuinTowers(const MeshView& view, const BuildingBoxes& buildings, const AgingSettings& s, MeshEdits& edits,
                int32_t* ruinedCount) {
    // Reset first, so every early return reports 0.
    if (ruinedCount) *ruinedCount = 0;
    if (s.ruinEvery < 1 || !(s.collapse > 0.0f) || buildings.BuildingCount() == 0) return;
    const auto nF = static_cast<size_t>(std::max(view.faceCount, 0));
    // If the caller has not sized edits for this mesh, removed is cleared and newIds is resized,
    // which keeps its existing values.
    if (edits.removed.size() != nF) {
        edits.removed.assign(nF, 0);
        edits.newIds.resize(nF, 0);
    }

    // The plan depends only on buildings and settings, so it matches what PlanRuins gives the
    // caller.
    const RuinPlan plan = PlanRuins(buildings, s);
    if (ruinedCount) *ruinedCount = plan.ruinedCount;
    if (plan.ruinedCount == 0) return;

    const float upm = ResolvedUnitsPerMetre(s.unitsPerMetre);
    const auto seed = static_cast<uint32_t>(s.seed);
    const size_t count = buildings.BuildingCount();
    std::vector<double> removedArea(count, 0.0);
    const size_t faces = std::min(nF, buildings.faceBuilding.size());
    for (size_t i = 0; i < faces; ++i) {
        const int32_t k = buildings.faceBuilding[i];
        // Faces that are already removed are skipped, so removedArea counts only this step's
        // removals.
        if (k < 0 || static_cast<size_t>(k) >= count || !plan.chosen[k] || edits.removed[i]) continue;
        int32_t c[3];
        if (!FaceCorners(view, static_cast<int32_t>(i), c)) continue;
        const Vec3 p0 = VertexPosition(view, c[0]), p1 = VertexPosition(view, c[1]), p2 = VertexPosition(view, c[2]);
        const Vec3 centroid = (p0 + p1 + p2) / 3.0f;
        const float x = centroid.x, y = centroid.y, z = centroid.z;

        // A noisy cut line, then noisy bites out of the sides.
        const float A = ValueNoise3(x / (5.0f * upm), y / (5.0f * upm), 0.0f, static_cast<uint32_t>(k) ^ seed);
        const float E = ValueNoise3(x / (1.3f * upm), y / (1.3f * upm), 0.0f, seed * 3u);
        bool gone = z > (A - 0.5f) * 12.0f * upm + (E - 0.5f) * 3.0f * upm + plan.cutHeight[k];
        if (!gone && plan.sphereOffsets[k] < plan.sphereOffsets[k + 1]) {
            // W is computed once per face and stretches every sphere's reach to 0.75 to 1.25 of
            // its radius for W in 0..1.
            const float W = ValueNoise3(x / (1.5f * upm), y / (1.5f * upm), z / (1.5f * upm), seed ^ 0x4Du);
            for (int32_t b = plan.sphereOffsets[k]; b < plan.sphereOffsets[k + 1] && !gone; ++b) {
                const BiteSphere& sp = plan.spheres[b];
                const float reach = (W * 0.5f + 0.75f) * sp.radius;
                // Scaling dz by 1.4 makes a bite reach only radius/1.4 vertically.
                const float dx = x - sp.centre[0], dy = y - sp.centre[1], dz = (z - sp.centre[2]) * 1.4f;
                gone = reach * reach > dx * dx + dy * dy + dz * dz;
            }
        }
        if (!gone) continue;
        edits.removed[i] = 1;
        const double e1[3] = {double(p1.x) - p0.x, double(p1.y) - p0.y, double(p1.z) - p0.z};
        const double e2[3] = {double(p2.x) - p0.x, double(p2.y) - p0.y, double(p2.z) - p0.z};
        const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        // The area comes from the same cross-product rule as the panes, in double precision, in
        // square metres.
        removedArea[k] += 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) / (double(upm) * double(upm));
    }

    for (size_t j = 0; j < count; ++j) {
        if (!plan.chosen[j] || !(removedArea[j] > 0.0)) continue;
        // Rubble is 0.08 pieces per square metre times rubble: 500 square metres at rubble 1 gives
        // 40 pieces.
        const double amount = s.rubble > 0.0f ? double(s.rubble) * removedArea[j] * 0.08 : 0.0;
        // The cap is compared in double before the cast, so a huge amount never overflows the int.
        const int32_t pieces = amount >= kMaxRubblePieces ? kMaxRubblePieces : static_cast<int32_t>(amount);
        for (int32_t p = 0; p < pieces; ++p)
            AddRubblePiece(BoxOf(buildings, j), static_cast<uint32_t>(p), static_cast<uint32_t>(j), seed, upm, edits);
    }
}

}  // namespace wh
