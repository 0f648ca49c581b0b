// Vine tubes with leaves along a path, and anchor points along a painted stroke.
#include "growth/generator/vine_builder.h"

#include "common/hash.h"
#include "common/vec_math.h"
#include "growth/generator/plant_build_state.h"
#include "growth/generator/point_views.h"

#include <algorithm>
#include <cmath>

namespace wh {

namespace {

// Segments shorter than this, in metres, are skipped, which also keeps the division by len in
// BuildVine away from zero.
constexpr float kMinSegmentMetres = 1e-6f;

// Segment i of a vine (from point i - 1 to point i, metres, lifted off the surface);
// false for a segment that gets nothing.
struct VineSegment {
    Vec3 nrm, a, b, seg;
    float len;

    // Both ends are turned into metres and lifted by the same offset along the normal of point i -
    // 1, so the tube keeps its direction; i must be at least 1 and below path.size().
    VineSegment(const std::vector<StrokePoint>& path, size_t i, float unitsPerMetre, float lift)
        : nrm(UnitOrUp(PointNormal(path[i - 1]))),
          a(PointPosition(path[i - 1]) / unitsPerMetre + nrm * lift),
          b(PointPosition(path[i]) / unitsPerMetre + nrm * lift),
          seg(b - a),
          len(Length(seg)) {}

    // A point at infinity would ask for 2^30 leaves, a NaN point for NaN triangles.
    bool Usable() const { return !(len < kMinSegmentMetres) && std::isfinite(len); }
    // Never fewer than one leaf on a usable segment: 0.1 m with density 3 and leafFactor 1 gives
    // trunc(0.3) = 0, raised to 1.
    int Leaves(const Brush& brush, float leafFactor) const {
        return std::max(1, TruncToInt(len * brush.density * leafFactor));
    }
};

}  // namespace

// Must stay in step with BuildVine: the same lift, the same clamp to at least 3 sides and the same
// Leaves, counting two triangles per side and two per leaf. With 6 sides and 3 leaves a segment
// adds 12 + 6 = 18.
size_t VineTriangleCount(const Brush& brush, const std::vector<StrokePoint>& path, float unitsPerMetre, float scale,
                         float leafFactor) {
    size_t n = 0;
    const float lift = 1.5f * (scale * brush.width);
    const auto sides = static_cast<size_t>(std::max(3, brush.sides));
    for (size_t i = 1; i < path.size(); ++i) {
        const VineSegment s(path, i, unitsPerMetre, lift);
        if (s.Usable()) n += 2 * sides + 2 * static_cast<size_t>(s.Leaves(brush, leafFactor));
    }
    return n;
}

void BuildVine(const Brush& brush, const std::vector<StrokePoint>& path, uint32_t seed, float unitsPerMetre,
               float scale, float leafFactor, PlantMesh& mesh) {
    if (path.size() < 2) return;
    // Seeding with seed ^ 0x5BD1E995u keeps this draw sequence apart from SampleVineAnchors, which
    // seeds with the seed alone; PickPlantColours then fills the three colours.
    PlantBuildState st{brush, unitsPerMetre, scale, mesh, {}, {}, {}, Xorshift32Rng{PlantRandomStart(seed ^ 0x5BD1E995u)}};
    PickPlantColours(brush, st, st.bark, st.leaf, st.petal);

    const float radius = scale * brush.width;
    const float lift = 1.5f * radius;
    const float leafLength = scale * brush.leafLength;
    const float leafWidth = scale * brush.leafWidth;
    const int sides = std::max(3, brush.sides);

    for (size_t i = 1; i < path.size(); ++i) {
        const VineSegment segment(path, i, unitsPerMetre, lift);
        if (!segment.Usable()) continue;
        const Vec3& nrm = segment.nrm;
        const Vec3& a = segment.a;
        const Vec3& b = segment.b;
        const Vec3& seg = segment.seg;
        const float len = segment.len;

        // Usable has already ruled out a length below 1e-6 or not finite, so d is a unit
        // direction.
        const Vec3 d = seg / len;
        Vec3 u, v;
        MakeBasis(d, u, v);
        // Each side becomes one quad, as two bark triangles, between the ring around a and the
        // ring around b. For the last side a1 is 2π, which closes the ring back onto side 0.
        for (int j = 0; j < sides; ++j) {
            const float a0 = kPlantTwoPi * static_cast<float>(j) / static_cast<float>(sides);
            const float a1 = kPlantTwoPi * static_cast<float>(j + 1) / static_cast<float>(sides);
            const Vec3 r0 = (u * std::cos(a0) + v * std::sin(a0)) * radius;
            const Vec3 r1 = (u * std::cos(a1) + v * std::sin(a1)) * radius;
            EmitTriangle(st, a + r0, a + r1, b + r1, st.bark, PlantPart::Bark, 0.8f);
            EmitTriangle(st, a + r0, b + r1, b + r0, st.bark, PlantPart::Bark, 0.8f);
        }

        const int leaves = segment.Leaves(brush, leafFactor);
        // w lies across the vine, perpendicular to both the surface normal and the direction of
        // travel.
        const Vec3 w = Cross(nrm, d);
        // Four draws per leaf, in this order; changing their number or order moves every later
        // leaf of the same seed.
        for (int k = 0; k < leaves; ++k) {
            const float t = st.Draw();
            const float angle = (2.0f * st.Draw() - 1.0f) * 1.2f;
            const float sign = st.Draw() >= 0.5f ? -1.0f : 1.0f;
            const float size = 0.7f + 0.6f * st.Draw();
            const Vec3 lv = RotateAboutAxis(UnitOrUp(w) * sign, nrm, angle);
            // The leaf turns up off the surface by 0.35 of the normal and down in world z by half
            // the brush's droop.
            const Vec3 ld = UnitOrUp(lv + nrm * 0.35f - Vec3(0.0f, 0.0f, 0.5f * brush.leafDroop));
            const Vec3 side = UnitOrUp(Cross(ld, nrm));
            AddLeaf(st, a + seg * t, ld, side, size * leafLength, size * leafWidth);
        }
    }
}

void BuildVineWithWind(const Brush& brush, const std::vector<StrokePoint>& path, uint32_t seed,
                       float unitsPerMetre, float scale, float leafFactor, PlantMesh& mesh) {
    // Passes every argument on to BuildVine, so VineTriangleCount also counts what this appends.
    BuildVine(brush, path, seed, unitsPerMetre, scale, leafFactor, mesh);
}

void SampleVineAnchors(const Brush& brush, const std::vector<StrokePoint>& path, uint32_t seed,
                       float unitsPerMetre, float scale, float densityFactor, std::vector<VineAnchor>& anchors) {
    // An empty path adds nothing. A single point gets one anchor at that point with a randomly
    // drawn id and no jitter.
    if (path.empty()) return;
    Xorshift32Rng rng{PlantRandomStart(seed)};
    if (path.size() == 1) {
        const uint32_t id = rng.NextBits();
        anchors.push_back(MakeAnchor(PointPosition(path[0]), PointNormal(path[0]), id));
        return;
    }

    // The density is floored at 0.01, which caps the spacing at 100 m. For example densityFactor 1
    // and density 4 give 0.25 m, with the first anchor 0.125 m along.
    const float spacing = 1.0f / std::max(densityFactor * brush.density, 0.01f);
    float next = 0.5f * spacing;
    uint32_t k = 0;
    for (size_t i = 1; i < path.size(); ++i) {
        const Vec3 a = PointPosition(path[i - 1]) / unitsPerMetre;
        const Vec3 d = PointPosition(path[i]) / unitsPerMetre - a;
        const float len = Length(d);
        // The segment's length is not subtracted from next, so it counts for nothing in the
        // spacing.
        if (!std::isfinite(len)) continue;  // unusable point: no anchors, spacing carries on
        // next is measured from the start of the current segment; subtracting len afterwards
        // carries the leftover distance into the next segment.
        while (next <= len) {
            const float t = len > 0.0f ? next / len : 0.0f;
            const Vec3 n0 = PointNormal(path[i - 1]);
            // The normal is interpolated linearly between the two points, then normalised.
            const Vec3 normal = UnitOrUp(n0 + (PointNormal(path[i]) - n0) * t);
            Vec3 u, v;
            MakeBasis(normal, u, v);
            const float o1 = (2.0f * rng.Next01() - 1.0f) * brush.spread * scale;
            const float o2 = (2.0f * rng.Next01() - 1.0f) * brush.spread * scale;
            // The jitter lies in the plane across the normal and is applied in metres before
            // converting back to scene units.
            const Vec3 position = (a + d * t + u * o2 + v * o1) * unitsPerMetre;
            // k counts anchors over the whole path, so ids are distinct within one call, modulo
            // unsigned wrap.
            anchors.push_back(MakeAnchor(position, normal, seed * 7919u + k));
            ++k;
            // Each step is 0.6 to 1.4 times the spacing, which averages to the spacing.
            const float advanced = next + (0.6f + 0.8f * rng.Next01()) * spacing;
            // Far along a very long segment the step can fall below float resolution;
            // the rest of that segment then gets no anchors instead of an endless loop.
            if (!(advanced > next)) {
                next = len;
                break;
            }
            next = advanced;
        }
        next -= len;
    }
    // When nothing was placed, because the path is shorter than half the spacing or every segment
    // was unusable, one anchor goes at the middle point with k = 0's id.
    if (k == 0) {
        const StrokePoint& mid = path[path.size() / 2];
        anchors.push_back(MakeAnchor(PointPosition(mid), PointNormal(mid), seed * 7919u));
    }
}

}  // namespace wh
