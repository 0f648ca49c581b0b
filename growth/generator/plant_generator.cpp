/*
 * Builds one plant's triangles from a brush. BuildPlant seeds the random stream, draws the
 * colours, blends the growth direction, draws the height and dispatches by kind to the stem,
 * grass-tuft or cap builder. BuildStem recurses for branches and grows each branch whole before
 * drawing the next, so a seed always yields the same draw sequence. PlantTriangleCount repeats the
 * builders' loop bounds without drawing, so any change to how many triangles a builder emits must
 * be made there too. Geometry stays in metres until EmitTriangle scales it.
 */
#include "growth/generator/plant_generator.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace wh {

// Draws per call, in order: three per node, four per leaf, three per branch followed by that
// branch's whole build, then one for the tip-flower size plus one per petal.
void BuildStem(PlantBuildState& s, const Vec3& base, const Vec3& dir, float length, float radius,
               int segments, int level) {
    const Brush& br = s.brush;
    // A segments value below 2 counts as 2. S segments give S + 1 nodes.
    const int S = std::max(2, segments);
    const float fS = static_cast<float>(S);

    // Nodes along a wiggling, drooping centre line.
    std::vector<Vec3> point(static_cast<size_t>(S) + 1);
    std::vector<Vec3> direction(static_cast<size_t>(S) + 1);
    point[0] = base;
    direction[0] = dir;
    Vec3 d = dir;
    for (int i = 1; i <= S; ++i) {
        const float w = br.wiggle * 0.35f;
        const float r1 = s.Draw();
        const float r2 = s.Draw();
        const float r3 = s.Draw();
        // The sag grows linearly towards the tip. At node i, (i/S)·droop·0.6 is taken from z
        // before renormalising. Example: droop 0.25, S = 8, node 4 gives 0.075.
        const float sag = (static_cast<float>(i) / fS) * br.droop * 0.6f;
        d.x += (2.0f * r1 - 1.0f) * w;
        d.y += (2.0f * r2 - 1.0f) * w;
        // Vertical wiggle is 0.3 of the sideways wiggle.
        d.z += (2.0f * r3 - 1.0f) * 0.3f * w - sag;
        d = UnitOrUp(d);
        // Each of the S steps is length/S along a unit direction, so the centre line's total
        // length equals length.
        point[i] = point[i - 1] + d * (length / fS);
        direction[i] = d;
    }

    // Tapered tube. Ring angles and node bases are the same for every segment, so
    // they are computed once per stem (same inputs, same bits).
    if (radius > kMinTubeRadius) {
        const int m = std::max(3, br.sides);
        const float fm = static_cast<float>(m);
        std::vector<float> cosA(static_cast<size_t>(m) + 1), sinA(static_cast<size_t>(m) + 1);
        for (int j = 0; j <= m; ++j) {
            const float a = kPlantTwoPi * static_cast<float>(j) / fm;
            cosA[j] = std::cos(a);
            sinA[j] = std::sin(a);
        }
        std::vector<Vec3> nodeU(static_cast<size_t>(S) + 1), nodeV(static_cast<size_t>(S) + 1);
        // Each node's basis follows that node's direction, so the rings tilt with the bending
        // stem.
        for (int k = 0; k <= S; ++k) MakeBasis(direction[k], nodeU[k], nodeV[k]);
        for (int k = 0; k < S; ++k) {
            const Vec3 &uA = nodeU[k], &vA = nodeV[k], &uB = nodeU[k + 1], &vB = nodeV[k + 1];
            // The radius tapers linearly to 15% at the tip. Example: radius 0.01, S = 8, ring 4
            // gives 0.01·(1 − 0.425) = 0.00575.
            const float radA = radius * (1.0f - 0.85f * static_cast<float>(k) / fS);
            const float radB = radius * (1.0f - 0.85f * static_cast<float>(k + 1) / fS);
            for (int j = 0; j < m; ++j) {
                const float c0 = cosA[j], s0 = sinA[j];
                const float c1 = cosA[j + 1], s1 = sinA[j + 1];
                const Vec3 pA0 = point[k] + (uA * c0 + vA * s0) * radA;
                const Vec3 pA1 = point[k] + (uA * c1 + vA * s1) * radA;
                const Vec3 pB0 = point[k + 1] + (uB * c0 + vB * s0) * radB;
                const Vec3 pB1 = point[k + 1] + (uB * c1 + vB * s1) * radB;
                // Two triangles per side per segment. Index m holds the angle 2π, which closes the
                // ring.
                EmitTriangle(s, pA0, pA1, pB1, s.bark, PlantPart::Bark, 0.8f);
                EmitTriangle(s, pA0, pB1, pB0, s.bark, PlantPart::Bark, 0.8f);
            }
        }
    }

    // Leaves on every segment end from leafStart up.
    const float leafLen = s.scale * br.leafLength * (level > 0 ? 1.0f : 0.8f);
    const float leafWid = s.scale * br.leafWidth;
    if (br.leavesPerSeg > 0 && leafLen > 0.0f) {
        // Leaves go on segment ends firstLeaf to S. Example: leafStart 0.25 with S = 8 gives ends
        // 2 to 8. The minimum of 1 keeps point[i − 1] inside the nodes.
        const int firstLeaf = std::max(1, TruncToInt(fS * br.leafStart));
        for (int i = firstLeaf; i <= S; ++i) {
            for (int l = 0; l < br.leavesPerSeg; ++l) {
                Vec3 u, v;
                MakeBasis(direction[i], u, v);
                const float az = kPlantTwoPi * s.Draw();
                const Vec3 side = u * std::cos(az) + v * std::sin(az);
                // The leaf tilts 0.7 to 1.3 times leafAngle away from the stem, about the axis
                // perpendicular to both the stem and the chosen side. The droop is then taken from
                // z.
                const float tilt = (0.7f + 0.6f * s.Draw()) * br.leafAngle * kRadiansPerDegree;
                Vec3 ld = UnitOrUp(
                    RotateAboutAxis(direction[i], UnitOrUp(Cross(direction[i], side)), tilt));
                ld = UnitOrUp(ld - Vec3{0.0f, 0.0f, br.leafDroop});
                const float f = 0.7f + 0.6f * s.Draw();
                const float t = s.Draw();
                // The leaf base sits at a random point along segment i, from node i − 1 to node i.
                const Vec3 leafBase = point[i - 1] + (point[i] - point[i - 1]) * t;
                AddLeaf(s, leafBase, ld, UnitOrUp(Cross(ld, side)), f * leafLen, f * leafWid);
            }
        }
    }

    // Branches, each grown whole before the next is drawn.
    if (level > 0 && br.branches > 0) {
        // Children get half the segments (at least 3) and 0.55 of the parent radius.
        // StemTriangleCount uses the same factors.
        const int first = std::max(1, TruncToInt(fS * br.branchStart));
        const int childSegments = std::max(3, S / 2);
        const float childRadius = radius * 0.55f;
        for (int n = 0; n < br.branches; ++n) {
            const float r = s.Draw();
            // A branch start above 1 puts `first` past the tip; keep the node on the stem.
            const int b = std::clamp(TruncToInt(r * static_cast<float>(S - first)) + first, 0, S);
            Vec3 u, v;
            MakeBasis(direction[b], u, v);
            const float az = kPlantTwoPi * s.Draw();
            const Vec3 side = u * std::cos(az) + v * std::sin(az);
            const float tilt = (0.75f + 0.5f * s.Draw()) * br.branchAngle * kRadiansPerDegree;
            const Vec3 bd = UnitOrUp(
                RotateAboutAxis(direction[b], UnitOrUp(Cross(direction[b], side)), tilt));
            // Branches higher on the stem are shorter: at the tip they reach half. Example: b = 5,
            // S = 10, branchLength 0.55 gives 0.75·length·0.55.
            const float childLength =
                (1.0f - 0.5f * static_cast<float>(b) / fS) * length * br.branchLength;
            // One level lower each time, so recursion stops at level 0.
            BuildStem(s, point[b], bd, childLength, childRadius, childSegments, level - 1);
        }
    }

    // Tip flower, on the main stem only.
    if (br.petals > 0 && level == br.levels) {
        const PlantPart part = br.glow > 0.0f ? PlantPart::Glow : PlantPart::Petal;
        // The flower size is 0.8 to 1.2 times flowerSize·scale.
        const float size = s.scale * br.flowerSize * (0.8f + 0.4f * s.Draw());
        AddFlower(s, point[S], direction[S], size, s.petal, part);
    }
}

void BuildGrassTuft(PlantBuildState& s, const Vec3& base, const Vec3& dir, float height) {
    const Brush& br = s.brush;
    const int S = std::max(2, br.segments);
    const float fS = static_cast<float>(S);
    const int blades = std::max(1, br.grassBlades);
    for (int blade = 0; blade < blades; ++blade) {
        // Five draws per blade: length (50% to 100% of height), azimuth, outward lean, root offset
        // and width.
        const float bladeLen = (0.5f + 0.5f * s.Draw()) * height;
        const float az = kPlantTwoPi * s.Draw();
        Vec3 u, v;
        MakeBasis(dir, u, v);
        const Vec3 e = u * std::cos(az) + v * std::sin(az);
        // Leans the blade outwards along e by 0.15 to 0.5 before it starts bending.
        Vec3 bd = UnitOrUp(dir + e * (0.15f + 0.35f * s.Draw()));
        const Vec3 side = UnitOrUp(Cross(bd, e));
        // The root is pushed outwards by up to spread·0.15·scale.
        const Vec3 root = base + e * (s.Draw() * br.spread * 0.15f * s.scale);
        const float w = (0.6f + 0.8f * s.Draw()) * br.width * s.scale;

        Vec3 cur = root;
        for (int k = 0; k < S; ++k) {
            const float t = static_cast<float>(k + 1) / fS;
            const float bend = t * br.droop;
            // The bend grows along the blade, turning it outwards along e and downwards by half as
            // much, then renormalising.
            bd = UnitOrUp(bd + e * bend - Vec3{0.0f, 0.0f, 0.5f * bend});
            const Vec3 next = cur + bd * (bladeLen / fS);
            // The width tapers linearly. On the last segment t is exactly 1, so w1 is 0.
            const float w0 = (1.0f - static_cast<float>(k) / fS) * w;
            const float w1 = (1.0f - t) * w;
            const float shade = 0.75f + 0.35f * t;
            EmitTriangle(s, cur + side * w0, cur - side * w0, next - side * w1, s.leaf, PlantPart::Leaf,
                         shade);
            // The tip segment gets one triangle and every other segment two, giving the 2S − 1 per
            // blade that PlantTriangleCount expects.
            if (w1 > 0.0f) {
                EmitTriangle(s, cur + side * w0, next - side * w1, next + side * w1, s.leaf,
                             PlantPart::Leaf, shade);
            }
            cur = next;
        }
    }
}

void BuildCap(PlantBuildState& s, const Vec3& base, const Vec3& dir, float height) {
    const Brush& br = s.brush;
    // A level-0 stem: no branches and no tip flower unless levels is 0. Leaves follow the brush's
    // leaf settings as on any stem.
    BuildStem(s, base, dir, height, br.width * s.scale, br.segments, 0);

    const Vec3 top = base + dir * height;
    Vec3 u, v;
    MakeBasis(dir, u, v);
    // One draw after all the stem's draws: the cap radius is 0.8 to 1.2 times flowerSize·scale.
    const float R = s.scale * br.flowerSize * (0.8f + 0.4f * s.Draw());
    const PlantPart part = br.glow > 0.0f ? PlantPart::Glow : PlantPart::Petal;
    const Vec3 apex = top + dir * (0.25f * R);
    // The rim lies 0.35 R below the top and the apex 0.25 R above it, making a shallow cone of 12
    // triangles.
    auto rim = [&](float a) { return top + (u * std::cos(a) + v * std::sin(a)) * R - dir * (0.35f * R); };
    for (int j = 0; j < 12; ++j) {
        const float a0 = kPlantTwoPi * static_cast<float>(j) / 12.0f;
        const float a1 = kPlantTwoPi * static_cast<float>(j + 1) / 12.0f;
        EmitTriangle(s, apex, rim(a0), rim(a1), s.petal, part, 1.0f);
    }
}

namespace {

// BuildStem's triangles: tube, leaves, branches (all alike) and the tip flower.
size_t StemTriangleCount(const Brush& br, float scale, float radius, int segments, int level) {
    const int S = std::max(2, segments);
    size_t n = 0;
    // The tube gives 2·S·max(3, sides) triangles, under the same radius test as BuildStem.
    if (radius > kMinTubeRadius) n += 2 * static_cast<size_t>(S) * static_cast<size_t>(std::max(3, br.sides));
    const float leafLen = scale * br.leafLength * (level > 0 ? 1.0f : 0.8f);
    if (br.leavesPerSeg > 0 && leafLen > 0.0f) {
        const int firstLeaf = std::max(1, TruncToInt(static_cast<float>(S) * br.leafStart));
        // Two triangles per leaf. When firstLeaf is past S, there are no leaves.
        if (firstLeaf <= S) n += 2 * static_cast<size_t>(S - firstLeaf + 1) * static_cast<size_t>(br.leavesPerSeg);
    }
    if (level > 0 && br.branches > 0)
        n += static_cast<size_t>(br.branches) * StemTriangleCount(br, scale, radius * 0.55f, std::max(3, S / 2), level - 1);
    // Two triangles per petal, with at least three petals.
    if (br.petals > 0 && level == br.levels) n += 2 * static_cast<size_t>(std::max(3, br.petals));
    return n;
}

}  // namespace

size_t PlantTriangleCount(const Brush& brush, float scale) {
    switch (brush.kind) {
        case static_cast<int32_t>(BrushKind::GrassTuft): {
            // Every blade segment has one triangle, and a second one while the blade's
            // far width is above 0: on every segment but the tip when the blade has a
            // width, which the brush's width times the scale decides (the random factor
            // is positive).
            const size_t S = static_cast<size_t>(std::max(2, brush.segments));
            const bool wide = brush.width * scale > 1e-30f;
            return static_cast<size_t>(std::max(1, brush.grassBlades)) * (wide ? 2 * S - 1 : S);
        }
        case static_cast<int32_t>(BrushKind::Cap):
            // A level-0 stem plus the 12 cap triangles.
            return StemTriangleCount(brush, scale, brush.width * scale, brush.segments, 0) + 12;
        default:
            // StemPlant, Vine and unknown kinds, matching BuildPlant's default case.
            return StemTriangleCount(brush, scale, scale * brush.width, brush.segments, brush.levels);
    }
}

void BuildPlant(const Brush& brush, const float position[3], const float normal[3], uint32_t seed,
                float unitsPerMetre, float scale, PlantMesh& mesh) {
    // Colours and the random state are set by the two lines below.
    PlantBuildState s{brush, unitsPerMetre, scale, mesh, {}, {}, {}, {}};
    // The first draws go to PickPlantColours (five), then one to the height, before any shape is
    // built.
    s.random.state = PlantRandomStart(seed);
    PickPlantColours(brush, s, s.bark, s.leaf, s.petal);

    // The position is converted to metres for the builders.
    const Vec3 p = Vec3{position[0], position[1], position[2]} / unitsPerMetre;
    const Vec3 n = UnitOrUp(Vec3{normal[0], normal[1], normal[2]});
    // Blends the normal towards +Z by upright. Example: normal (1,0,0) with upright 0.85 gives
    // about (0.174, 0, 0.985). A blend that cancels to zero becomes +Z.
    const Vec3 dir = UnitOrUp(n * (1.0f - brush.upright) + Vec3{0.0f, 0.0f, 1.0f} * brush.upright);

    // The height is (1 ± heightVar)·scale·height. Example: heightVar 0.35 with a draw of 0 gives
    // 0.65·scale·height.
    const float height = (1.0f + (2.0f * s.Draw() - 1.0f) * brush.heightVar) * scale * brush.height;

    switch (brush.kind) {
        case static_cast<int32_t>(BrushKind::GrassTuft):
            BuildGrassTuft(s, p, dir, height);
            break;
        case static_cast<int32_t>(BrushKind::Cap):
            BuildCap(s, p, dir, height);
            break;
        default:  // stem plants, and vine brushes built as a single plant
            // The main stem takes brush.levels as its level, which makes it the one stem that
            // carries the tip flower.
            BuildStem(s, p, dir, height, scale * brush.width, brush.segments, brush.levels);
            break;
    }
}

}  // namespace wh
