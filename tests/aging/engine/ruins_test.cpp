/*
 * Tests tower ruining on meshes of box towers. Each case runs FindBuildings first, because
 * PlanRuins and RuinTowers read its boxes, then checks which towers PlanRuins chooses and where it
 * cuts and bites, which faces RuinTowers marks removed, and how many rubble boxes it adds. Edits
 * passed into RuinTowers keep their earlier removals and gain the ruin's. The rubble checks tie
 * the number of boxes to the face area that the ruin newly removes, with 8 vertices and 12 faces
 * per box.
 */
#include "aging/engine/buildings.h"
#include "aging/engine/ruins.h"

#include "aging_test_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using wh::Vec3;
using wh::test::TestMesh;

// Towers of the given heights in a row, 12 x 10 m each, 30 m apart, footprint centres
// mid-way between the 1 m cells.
TestMesh Row(const std::vector<float>& heights, float width = 12.0f) {
    // The tests index faces 12 per tower, in the order the towers are added here; tower k = 2, for
    // example, spans x from 60.5 to 72.5.
    TestMesh m;
    for (size_t k = 0; k < heights.size(); ++k) {
        const float x = 30.0f * static_cast<float>(k) + 0.5f;
        m.AddBlock({x, 0.5f, 0}, {x + width, 10.5f, heights[k]}, 4);
    }
    return m;
}

// The count starts at -1, so a check that it is 0 only passes if RuinTowers wrote it.
struct Ruined {
    wh::BuildingBoxes buildings;
    wh::MeshEdits edits;
    int32_t ruined = -1;
};

// Given edits are moved in before RuinTowers runs, so a caller can pass removals from an earlier
// step.
Ruined Ruin(const TestMesh& m, const wh::AgingSettings& s, wh::MeshEdits edits = {}) {
    Ruined r;
    wh::FindBuildings(m.View(), s.unitsPerMetre, r.buildings);
    r.edits = std::move(edits);
    wh::RuinTowers(m.View(), r.buildings, s, r.edits, &r.ruined);
    return r;
}

// Half the cross product's length: legs of 2 and 3 at a right angle give a cross length of 6 and
// an area of 3.
double FaceArea(const TestMesh& m, int32_t f) {
    auto p = [&](int c) {
        const float* q = &m.positions[3 * m.faces[3 * f + c]];
        return Vec3{q[0], q[1], q[2]};
    };
    return 0.5 * wh::Length(wh::Cross(p(1) - p(0), p(2) - p(0)));
}

TEST(RuinTowers, NothingFallsWithoutTowersAgeOrCollapse) {
    const TestMesh m = Row({80, 60, 45});
    wh::AgingSettings every;
    every.ruinEvery = 1;
    // Each copy switches off one condition: no ruin interval, no collapse, no age, or a tower
    // height above the tallest 80 m tower.
    wh::AgingSettings a = every, b = every, c = every, d = every;
    a.ruinEvery = 0;
    b.collapse = 0.0f;
    c.years = 0.0f;
    d.towerHeight = 100.0f;
    for (const auto& s : {a, b, c, d}) {
        const Ruined r = Ruin(m, s);
        EXPECT_EQ(r.ruined, 0);
        EXPECT_TRUE(r.edits.newFaces.empty());
        for (uint8_t f : r.edits.removed) EXPECT_EQ(f, 0);
    }
    // A null count is fine.
    wh::BuildingBoxes buildings;
    wh::FindBuildings(m.View(), 1.0f, buildings);
    wh::MeshEdits edits;
    // Even with a null count, removed is sized to one flag per face (36 here).
    wh::RuinTowers(m.View(), buildings, every, edits, nullptr);
    EXPECT_EQ(edits.removed.size(), static_cast<size_t>(m.FaceCount()));
}

TEST(RuinTowers, EveryTowerAtRuinEveryOne) {
    // The heights straddle 40 m: with default settings, 40 m and up are chosen, while 39.9 m is
    // not.
    const TestMesh m = Row({20, 39.9f, 40, 41, 80});
    wh::AgingSettings s;
    s.ruinEvery = 1;
    const Ruined r = Ruin(m, s);
    EXPECT_EQ(r.ruined, 3);
    const wh::RuinPlan plan = wh::PlanRuins(r.buildings, s);
    EXPECT_EQ(plan.chosen, (std::vector<uint8_t>{0, 0, 1, 1, 1}));
    // Only tower faces go, each tower loses some.
    for (int32_t f = 0; f < 24; ++f) EXPECT_EQ(r.edits.removed[f], 0) << f;
    // Faces 0 to 23 belong to the 20 m and 39.9 m towers, which stand.
    for (int t = 2; t < 5; ++t) {
        int removed = 0;
        for (int f = 12 * t; f < 12 * t + 12; ++f) removed += r.edits.removed[f];
        EXPECT_GT(removed, 0) << "tower " << t;
    }
}

TEST(PlanRuins, CutShareOfTheHeight) {
    // Sixty equal towers sample the random spread of cut shares.
    std::vector<float> heights(60, 100.0f);
    const TestMesh m = Row(heights);
    wh::BuildingBoxes buildings;
    wh::FindBuildings(m.View(), 1.0f, buildings);
    struct Case {
        float years, collapse, lo, hi;
    };
    // d = (1 - exp(-20 / 30)) = 0.48658 at 20 years: (0.22 + 0.2 r) d; d = 2: capped at 55%.
    for (const Case& c : {Case{20, 1, 0.1070f, 0.2044f}, Case{1e5f, 2, 0.44f, 0.55f}}) {
        wh::AgingSettings s;
        s.years = c.years;
        s.collapse = c.collapse;
        s.ruinEvery = 1;
        const wh::RuinPlan plan = wh::PlanRuins(buildings, s);
        ASSERT_EQ(plan.ruinedCount, 60);
        float lo = 1.0f, hi = 0.0f;
        for (size_t j = 0; j < 60; ++j) {
            // The share is the fraction of the height removed: a cut at 85 m gives 0.15.
            const float share = (100.0f - plan.cutHeight[j]) / 100.0f;
            lo = std::min(lo, share);
            hi = std::max(hi, share);
            // Bites sit on the tower's sides, below the cut.
            for (int32_t b = plan.sphereOffsets[j]; b < plan.sphereOffsets[j + 1]; ++b) {
                EXPECT_LE(plan.spheres[b].centre[2], plan.cutHeight[j]);
                // The minimum radius follows plan.collapse: 1 gives 3 × 1.5 = 4.5 m, and 2 is
                // capped at the same 4.5 m.
                EXPECT_GE(plan.spheres[b].radius, 3.0f * std::min(plan.collapse + 0.5f, 1.5f));
            }
            // The bite count is collapse × 5 + 1: 6 bites at collapse 1, 11 at collapse 2.
            EXPECT_EQ(plan.sphereOffsets[j + 1] - plan.sphereOffsets[j], static_cast<int>(plan.collapse * 5 + 1));
        }
        EXPECT_GE(lo, c.lo);
        EXPECT_LE(hi, c.hi);
        EXPECT_LT(lo, c.lo + 0.03f);  // the range is spread over
        EXPECT_GT(hi, c.hi - 0.03f);
    }
}

TEST(RuinTowers, RubbleFollowsTheNewlyRemovedArea) {
    const TestMesh m = Row({60, 90});
    wh::AgingSettings s;
    s.ruinEvery = 1;
    s.years = 60.0f;
    const Ruined all = Ruin(m, s);

    // The glass step already took some faces the ruin would take: they are not counted.
    wh::MeshEdits before;
    // Cleared edits keep one zero flag per face, so the first three faces the full ruin takes can
    // be marked here.
    wh::ClearEdits(before, m.FaceCount());
    int taken = 0;
    for (int32_t f = 0; f < m.FaceCount() && taken < 3; ++f)
        if (all.edits.removed[f]) before.removed[f] = 1, ++taken;
    ASSERT_EQ(taken, 3);
    const Ruined rest = Ruin(m, s, before);

    for (const Ruined* r : {&all, &rest}) {
        const wh::MeshEdits& e = r->edits;
        size_t expected = 0;
        for (int t = 0; t < 2; ++t) {
            double area = 0.0;
            for (int32_t f = 12 * t; f < 12 * t + 12; ++f)
                if (e.removed[f] && !(r == &rest && before.removed[f])) area += FaceArea(m, f);
            // One box per 12.5 m² newly removed, rounded down per tower: 30 m² gives 2 boxes.
            expected += static_cast<size_t>(std::floor(area * 0.08));
        }
        EXPECT_EQ(e.newFaces.size(), 12 * expected);
        EXPECT_EQ(e.newVertices.size(), 8 * expected);
    }
    EXPECT_LT(rest.edits.newFaces.size(), all.edits.newFaces.size());
    // The pre-marked faces still end up removed; they just add no rubble.
    for (int32_t f = 0; f < m.FaceCount(); ++f) EXPECT_EQ(rest.edits.removed[f], all.edits.removed[f]);
}

TEST(RuinTowers, RubbleBoxesLieAroundTheFoot) {
    const TestMesh m = Row({120}, 40.0f);
    wh::AgingSettings s;
    s.ruinEvery = 1;
    s.years = 80.0f;
    s.rubble = 2.0f;
    const Ruined r = Ruin(m, s);
    const float* box = r.buildings.boxes.data();
    ASSERT_GT(r.edits.newFaces.size(), 100u);
    // More than 100 faces means at least 9 boxes, and every box is a group of 12 faces.
    ASSERT_EQ(r.edits.newFaces.size() % 12, 0u);
    int big = 0;
    for (size_t first = 0; first < r.edits.newFaces.size(); first += 12) {
        wh::test::ExpectClosedOutwardBox(r.edits, first);
        Vec3 centre, lo{1e30f, 1e30f, 1e30f};
        // Box first / 12 owns 8 consecutive vertices: faces from 24 belong to box 2, with vertices
        // 16 to 23.
        for (size_t k = first / 12 * 8; k < first / 12 * 8 + 8; ++k) {
            const float* p = r.edits.newVertices[k].position;
            centre += Vec3{p[0], p[1], p[2]} / 8.0f;
            lo = wh::Min(lo, {p[0], p[1], p[2]});
            EXPECT_EQ(r.edits.newVertices[k].sourceFace, -1);
        }
        for (size_t f = first; f < first + 12; ++f) {
            EXPECT_EQ(r.edits.newFaces[f].materialId, 204);
            EXPECT_EQ(r.edits.newFaces[f].sourceFace, -1);
        }
        // Within 7 m of the footprint (the corners' mean strays up to 0.6 m from the
        // piece's place), standing on the tower's lowest z.
        EXPECT_GE(centre.x, box[0] - 7.6f);
        EXPECT_LE(centre.x, box[3] + 7.6f);
        EXPECT_GE(centre.y, box[1] - 7.6f);
        EXPECT_LE(centre.y, box[4] + 7.6f);
        // A centre is outside when it lies less than 0.6 m inside the footprint on some side.
        const bool outside = centre.x < box[0] + 0.6f || centre.x > box[3] - 0.6f || centre.y < box[1] + 0.6f ||
                             centre.y > box[4] - 0.6f;
        EXPECT_TRUE(outside) << "rubble lies around the foot, not inside it";
        EXPECT_GT(centre.z, box[2]);
        EXPECT_GE(lo.z, box[2] - 0.1f);
        // This is the distance from one corner to the box centre, a half diagonal; over 1.6 counts
        // as a big block.
        const float extentX = wh::Length(wh::test::NewPosition(r.edits, r.edits.newFaces[first].corners[0]) -
                                         centre);
        big += extentX > 1.6f;
    }
    EXPECT_GT(big, 0) << "some large blocks";
}

TEST(RuinTowers, RubbleIsCappedPerTower) {
    const TestMesh m = Row({600}, 150.0f);
    wh::AgingSettings s;
    s.ruinEvery = 1;
    s.years = 500.0f;
    s.collapse = 2.0f;
    s.rubble = 3.0f;
    const Ruined r = Ruin(m, s);
    // At 500 years, collapse 2 and rubble 3, a 600 m tower hits a cap of exactly 6000 boxes.
    EXPECT_EQ(r.edits.newFaces.size(), 12u * 6000u);
}

TEST(RuinTowers, NoRemovedAreaMakesNoRubble) {
    // A thin spire: one tall triangle, whose centroid stays far below the cut.
    TestMesh m;
    m.AddTriangle(m.AddVertex({0.5f, 0.5f, 0}), m.AddVertex({10.5f, 0.5f, 0}), m.AddVertex({5.5f, 0.5f, 100}), 4);
    wh::AgingSettings s;
    s.ruinEvery = 1;
    s.years = 0.2f;  // d = 0.0066: the cut lies just under the top, one small bite
    wh::BuildingBoxes buildings;
    wh::FindBuildings(m.View(), 1.0f, buildings);
    // A seed whose bite misses the centroid (5.5, 0.5, 33.3) by more than any reach.
    for (s.seed = 0;; ++s.seed) {
        const wh::RuinPlan plan = wh::PlanRuins(buildings, s);
        ASSERT_EQ(plan.spheres.size(), 1u);
        const auto& b = plan.spheres[0];
        const float dx = 5.5f - b.centre[0], dy = 0.5f - b.centre[1], dz = (33.33f - b.centre[2]) * 1.4f;
        if (std::sqrt(dx * dx + dy * dy + dz * dz) > 1.25f * b.radius + 1.0f) break;
    }
    const Ruined r = Ruin(m, s);
    EXPECT_EQ(r.ruined, 1);
    // The tower counts as ruined, yet its one face stays and no area means no rubble.
    EXPECT_EQ(r.edits.removed[0], 0);
    EXPECT_TRUE(r.edits.newFaces.empty());
}

}  // namespace
