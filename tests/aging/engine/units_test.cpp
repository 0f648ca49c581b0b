/*
 * Checks that aging decides the same whether a mesh is in metres or centimetres. The same block is
 * aged at 1 unit per metre and, scaled by 100, at 100 units per metre, and the pane groups,
 * building faces, ruin count, edit counters, removed flags, new ids, new geometry and materials
 * are compared. Both runs find panes and buildings first, then break glass and ruin towers into
 * the same edits.
 */
#include "aging/engine/buildings.h"
#include "aging/engine/glass_panes.h"
#include "aging/engine/ruins.h"

#include "aging_test_mesh.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using wh::test::TestMesh;

// Towers with a wall of windows in front of the first, every pane, district and tower
// centre well inside its cell.
TestMesh Block() {
    TestMesh m;
    // Fifty windows, 10 per row with columns 2 m apart, in 5 rows 3 m apart, then 8 towers from 45
    // m to 80 m tall.
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 10; ++c) m.AddWindow(2.0f * float(c) + 0.25f, 0.6f + 3.0f * float(r), 1.0f, 1.2f, 0.25f, 13);
    for (int k = 0; k < 8; ++k) {
        const float x = 30.0f * float(k) + 0.5f;
        m.AddBlock({x, 0.5f, 0}, {x + 12.0f, 10.5f, 45.0f + 5.0f * float(k)}, 4);
    }
    return m;
}

struct Aged {
    wh::GlassPanes panes;
    wh::BuildingBoxes buildings;
    wh::MeshEdits edits;
    int32_t ruined = 0;
};

// The unit scale reaches the heights, both finders and the settings; BreakGlass writes the edits
// before RuinTowers extends them.
Aged Age(const TestMesh& m, float upm) {
    wh::AgingSettings s;
    s.years = 70.0f;
    s.ruinEvery = 2;
    s.unitsPerMetre = upm;
    Aged a;
    wh::FindGlassPanes(m.View(), m.Heights(upm), upm, a.panes);
    wh::FindBuildings(m.View(), upm, a.buildings);
    wh::BreakGlass(m.View(), a.panes, s, a.edits);
    wh::RuinTowers(m.View(), a.buildings, s, a.edits, &a.ruined);
    return a;
}

TEST(AgingUnits, CentimetresDecideAsMetresDo) {
    const TestMesh metres = Block();
    const Aged a = Age(metres, 1.0f), b = Age(metres.Scaled(100.0f), 100.0f);
    EXPECT_EQ(a.panes.paneFaces, b.panes.paneFaces);
    EXPECT_EQ(a.buildings.faceBuilding, b.buildings.faceBuilding);
    EXPECT_GT(a.ruined, 0);
    // With ruinEvery 2, some of the 8 towers fall, but not all.
    EXPECT_LT(a.ruined, 8);
    EXPECT_EQ(a.ruined, b.ruined);
    EXPECT_GT(a.edits.holedCount + a.edits.boardedCount, 0);
    for (auto count : {&wh::MeshEdits::paneCount, &wh::MeshEdits::intactCount, &wh::MeshEdits::crackedCount,
                       &wh::MeshEdits::holedCount, &wh::MeshEdits::goneCount, &wh::MeshEdits::boardedCount})
        EXPECT_EQ(a.edits.*count, b.edits.*count);
    EXPECT_EQ(a.edits.removed, b.edits.removed);
    EXPECT_EQ(a.edits.newIds, b.edits.newIds);
    ASSERT_EQ(a.edits.newVertices.size(), b.edits.newVertices.size());
    ASSERT_EQ(a.edits.newFaces.size(), b.edits.newFaces.size());
    for (size_t k = 0; k < a.edits.newVertices.size(); ++k) {
        const wh::EditVertex &va = a.edits.newVertices[k], &vb = b.edits.newVertices[k];
        // Metre positions times 100 must match within 0.05 units, i.e. half a millimetre.
        for (int ax = 0; ax < 3; ++ax) ASSERT_NEAR(va.position[ax] * 100.0f, vb.position[ax], 0.05f) << k;
        EXPECT_NEAR(va.u, vb.u, 1e-3f);
        EXPECT_NEAR(va.v, vb.v, 1e-3f);
    }
    for (size_t k = 0; k < a.edits.newFaces.size(); ++k)
        EXPECT_EQ(a.edits.newFaces[k].materialId, b.edits.newFaces[k].materialId);
}

}  // namespace
