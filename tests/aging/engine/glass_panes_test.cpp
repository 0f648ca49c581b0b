#include "aging/engine/glass_panes.h"
#include "aging/engine/polygon_clip.h"

#include "aging_test_mesh.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using wh::test::TestMesh;

std::vector<int32_t> PaneOf(const wh::GlassPanes& p, size_t k) {
    return {p.paneFaces.begin() + p.offsets[k], p.paneFaces.begin() + p.offsets[k + 1]};
}

TEST(FindGlassPanes, WindowIsOnePaneWithItsHeightAndCentre) {
    TestMesh m;
    m.AddQuad({-5, -5, 0}, {5, -5, 0}, {5, 5, 0}, {-5, 5, 0}, 39);  // ground, not glass
    const int32_t first = m.AddWindow(1.0f, 3.0f, 1.2f, 1.5f, 0.0f, 13);
    wh::GlassPanes panes;
    wh::FindGlassPanes(m.View(), m.Heights(), 1.0f, panes);
    ASSERT_EQ(panes.PaneCount(), 1u);
    EXPECT_EQ(PaneOf(panes, 0), (std::vector<int32_t>{first, first + 1}));
    EXPECT_FLOAT_EQ(panes.paneHeights[0], 3.0f);
    // Every corner of every face counts: the diagonal's ends twice.
    EXPECT_FLOAT_EQ(panes.centres[0], (2 * 1.0f + 2.2f + 2 * 2.2f + 1.0f) / 6);
    EXPECT_FLOAT_EQ(panes.centres[1], 0.0f);
    EXPECT_FLOAT_EQ(panes.centres[2], (2 * 3.0f + 3.0f + 2 * 4.5f + 4.5f) / 6);

    // Without heights, a corner's height is its z above the lowest vertex.
    wh::FindGlassPanes(m.View(), {}, 1.0f, panes);
    EXPECT_FLOAT_EQ(panes.paneHeights[0], 3.0f);
    wh::FindGlassPanes(m.Scaled(100.0f).View(), {}, 100.0f, panes);
    EXPECT_FLOAT_EQ(panes.paneHeights[0], 3.0f);
}

TEST(FindGlassPanes, GroupsFollowWeldedEdgesAndParallelFaces) {
    struct Case {
        const char* name;
        TestMesh mesh;
        std::vector<std::vector<int32_t>> panes;
    };
    std::vector<Case> cases;
    {
        // Two triangles of split vertices, 0.3 mm apart: welded into one window.
        TestMesh m;
        m.AddTriangle(m.AddVertex({0, 0, 1}), m.AddVertex({1, 0, 1}), m.AddVertex({1, 0, 2}), 14);
        m.AddTriangle(m.AddVertex({0.0003f, 0, 1}), m.AddVertex({1, 0, 2.0003f}), m.AddVertex({0, 0, 2}), 14);
        cases.push_back({"split vertices within 1 mm", m, {{0, 1}}});
    }
    {
        // A corner window: two windows sharing a vertical edge at a right angle.
        TestMesh m;
        const int32_t a = m.AddVertex({0, 0, 0}), b = m.AddVertex({0, 0, 2}), c = m.AddVertex({2, 0, 0}),
                      d = m.AddVertex({2, 0, 2}), e = m.AddVertex({0, 2, 0}), f = m.AddVertex({0, 2, 2});
        m.AddTriangle(a, c, d, 13);
        m.AddTriangle(a, d, b, 13);
        m.AddTriangle(e, a, b, 13);
        m.AddTriangle(e, b, f, 13);
        cases.push_back({"windows at a right angle", m, {{0, 1}, {2, 3}}});
    }
    {
        // A 4 x 4 m facade of 2 x 2 quads (8 triangles, 16 m2) breaks as its quads.
        TestMesh m;
        int32_t v[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) v[i][j] = m.AddVertex({2.0f * float(i), 0, 2.0f * float(j)});
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) {
                m.AddTriangle(v[i][j], v[i + 1][j], v[i + 1][j + 1], 13);
                m.AddTriangle(v[i][j], v[i + 1][j + 1], v[i][j + 1], 13);
            }
        cases.push_back({"large facade", m, {{0, 1}, {2, 3}, {4, 5}, {6, 7}}});
        // The same facade at 3 x 3 m (9 m2) is one pane.
        cases.push_back({"small facade", m.Scaled(0.75f), {{0, 1, 2, 3, 4, 5, 6, 7}}});
    }
    {
        TestMesh m;
        m.AddWindow(0, 1, 1, 1, 0, 32);  // glass, but never a pane
        m.AddWindow(2, 1, 1, 1, 0, 5);
        m.faces.insert(m.faces.end(), {0, 1, 77});  // a corner out of range
        m.ids.push_back(13);
        cases.push_back({"no pane glass", m, {}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wh::GlassPanes panes;
        wh::FindGlassPanes(c.mesh.View(), c.mesh.Heights(), 1.0f, panes);
        ASSERT_EQ(panes.PaneCount(), c.panes.size());
        for (size_t k = 0; k < c.panes.size(); ++k) EXPECT_EQ(PaneOf(panes, k), c.panes[k]);
        EXPECT_EQ(panes.paneHeights.size(), c.panes.size());
        EXPECT_EQ(panes.centres.size(), 3 * c.panes.size());
        if (c.panes.empty()) {
            EXPECT_TRUE(panes.offsets.empty());
        }
    }
}

TEST(PolygonClip, HalfPlaneAndSignedArea) {
    const std::vector<wh::Point2> square = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    std::vector<wh::Point2> out;
    wh::ClipPolygonHalfPlane(square, 1.0, 0.0, -0.5, out);  // x >= 0.5
    EXPECT_DOUBLE_EQ(wh::PolygonArea(out), 0.5);
    for (const auto& p : out) EXPECT_GE(p.x, 0.5);

    const std::vector<wh::Point2> clockwise(square.rbegin(), square.rend());
    EXPECT_DOUBLE_EQ(wh::PolygonArea(clockwise), -1.0);
    wh::ClipPolygonHalfPlane(clockwise, 1.0, 0.0, -0.5, out);
    EXPECT_DOUBLE_EQ(wh::PolygonArea(out), -0.5);  // the winding is kept

    wh::ClipPolygonHalfPlane(square, 0.0, 1.0, -2.0, out);  // y >= 2: nothing
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(wh::PolygonArea(out), 0.0);
    wh::ClipPolygonHalfPlane(square, -1.0, -1.0, 1.5, out);  // x + y <= 1.5: a corner cut off
    EXPECT_EQ(out.size(), 5u);
    EXPECT_DOUBLE_EQ(wh::PolygonArea(out), 0.875);
}

}  // namespace
