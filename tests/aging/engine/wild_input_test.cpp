/*
 * Feeds broken scene data through the aging steps and checks that their results keep their shapes.
 * Each scene is built from a test mesh. Vertex samples and weathering are computed from it, then
 * glass panes and buildings are found, and the panes and towers are edited into one MeshEdits. The
 * second test keeps panes found on a full mesh and passes them to BreakGlass with a mesh cut down
 * to one face, which must then touch no more than that face.
 */
#include "aging/engine/buildings.h"
#include "aging/engine/glass_panes.h"
#include "aging/engine/ruins.h"
#include "aging/engine/vertex_samples.h"
#include "aging/engine/weathering.h"

#include "aging_test_mesh.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using wh::test::TestMesh;

// Scene data with NaN, infinite and far-off corners goes through every step without
// harm, and the edits stay well formed.
TEST(AgingWildInput, EveryStepCopesWithBrokenCoordinates) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    TestMesh m;
    // Each wild value spoils three things: a window corner, the last coordinate of a block, and
    // the low x of a second block.
    for (float wild : {nan, inf, -inf, 1e30f, -3e38f, 5e9f}) {
        // Basing x on the face count so far places each group beside the previous ones.
        const float x = float(m.FaceCount());
        m.AddWindow(x, 1.0f, 1.0f, 1.2f, 0.25f, 13);
        // size() - 3 is the x of the last vertex added.
        m.positions[m.positions.size() - 3] = wild;  // one corner of the window
        m.AddBlock({x, 1, 0}, {x + 10, 11, 60}, 4);
        m.positions[m.positions.size() - 1] = wild;  // the top of a tower
        m.AddBlock({wild, 1, 0}, {x, 11, 50}, 4);
    }
    wh::AgingSettings s;
    s.years = 200.0f;
    s.breakage = 3.0f;
    s.ruinEvery = 1;
    s.collapse = 2.0f;
    s.rubble = 3.0f;
    // The scale is made wild too: zero, NaN and a value near underflow, beside a normal 1.
    for (float upm : {1.0f, 0.0f, nan, 1e-30f}) {
        SCOPED_TRACE(upm);
        s.unitsPerMetre = upm;
        std::vector<wh::Sample> samples;
        wh::BuildVertexSamples(m.View(), {}, samples);
        // Every vertex yields a sample, even the broken ones.
        ASSERT_EQ(samples.size(), m.positions.size() / 3);
        // One field slot is NaN for every vertex, so NaN reaches the weathering step as well as
        // the positions.
        std::vector<wh::Fields> fields(samples.size(), wh::Fields{0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0, 0, nan, 1});
        std::vector<wh::Weathering> weather;
        wh::ComputeWeathering(samples, fields, s, weather, m.ids);
        // A NaN grime or moss fails every comparison, so this also rejects NaN results.
        for (const auto& w : weather) EXPECT_TRUE(w.grime >= 0 && w.grime <= 1 && w.moss >= 0 && w.moss <= 1);

        wh::GlassPanes panes;
        wh::FindGlassPanes(m.View(), m.Heights(), upm, panes);
        wh::BuildingBoxes buildings;
        wh::FindBuildings(m.View(), upm, buildings);
        wh::MeshEdits edits;
        wh::BreakGlass(m.View(), panes, s, edits);
        int32_t ruined = 0;
        wh::RuinTowers(m.View(), buildings, s, edits, &ruined);
        // Every pane ends in exactly one of the five states.
        EXPECT_EQ(edits.intactCount + edits.crackedCount + edits.holedCount + edits.goneCount + edits.boardedCount,
                  edits.paneCount);
        // removed keeps one flag per face of the mesh, whatever the coordinates.
        ASSERT_EQ(edits.removed.size(), static_cast<size_t>(m.FaceCount()));
        for (const wh::EditFace& f : edits.newFaces)
            for (int32_t c : f.corners) ASSERT_TRUE(c < 0 && size_t(-1 - c) < edits.newVertices.size());
    }
}

// Panes kept from a mesh that has since lost faces touch nothing.
TEST(AgingWildInput, StalePanesTouchNothing) {
    TestMesh m;
    m.AddWindow(0.25f, 1.0f, 1.0f, 1.2f, 0.25f, 13);
    wh::GlassPanes panes;
    wh::FindGlassPanes(m.View(), m.Heights(), 1.0f, panes);
    TestMesh smaller = m;
    // Three face entries and one id leave the copy a single face, while the panes still refer to
    // the full mesh.
    smaller.faces.resize(3);
    smaller.ids.resize(1);
    wh::AgingSettings s;
    s.years = 200.0f;
    s.breakage = 3.0f;
    wh::MeshEdits edits;
    wh::BreakGlass(smaller.View(), panes, s, edits);
    EXPECT_EQ(edits.intactCount, 1);
    // Only the surviving face has a removal flag, and it stays 0.
    EXPECT_EQ(edits.removed, std::vector<uint8_t>{0});
}

}  // namespace
