#include "aging/engine/buildings.h"

#include "aging_test_mesh.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using wh::Vec3;
using wh::test::TestMesh;

struct Case {
    std::string name;
    TestMesh mesh;
    std::vector<std::vector<float>> boxes;  // expected boxes in order
};

// A block built of six quads of their own vertices: one building through welding.
void AddSplitBlock(TestMesh& m, Vec3 lo, Vec3 hi, int32_t id) {
    m.AddQuad({lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z}, id);
    m.AddQuad({hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {hi.x, lo.y, hi.z}, id);
    m.AddQuad({hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}, id);
    m.AddQuad({lo.x, hi.y, lo.z}, {lo.x, lo.y, lo.z}, {lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, id);
    m.AddQuad({lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}, id);
}

TEST(FindBuildings, BoxesMergeRooftopsOntoTheBuildingBelow) {
    std::vector<Case> cases;
    {
        TestMesh m;
        m.AddQuad({-50, -50, 0}, {50, -50, 0}, {50, 50, 0}, {-50, 50, 0}, 39);  // lawn: no building
        m.AddBlock({0, 0, 0}, {10, 10, 12}, 4);
        m.AddBlock({30, 0, 0}, {36, 8, 20}, 42);
        cases.push_back({"two boxes", m, {{0, 0, 0, 10, 10, 12}, {30, 0, 0, 36, 8, 20}}});
    }
    {
        TestMesh m;
        AddSplitBlock(m, {0, 0, 0}, {10, 10, 12}, 5);
        cases.push_back({"one block of split vertices", m, {{0, 0, 0, 10, 10, 12}}});
    }
    {
        TestMesh m;
        m.AddBlock({5, 5, 30}, {8, 8, 30.8f}, 4);    // a rooftop box, listed first
        m.AddBlock({0, 0, 0}, {60, 60, 30}, 4);      // over 3 x 3 grid cells
        m.AddBlock({50, 50, 30}, {52, 52, 30.5f}, 4);  // in a far cell of it
        m.AddBlock({20, 20, 30}, {23, 23, 33}, 4);   // too tall to merge
        m.AddBlock({59.5f, 0, 30}, {61, 1, 30.5f}, 4);  // centre within 1 m past the edge
        m.AddBlock({62, 0, 30}, {63, 1, 30.5f}, 4);     // centre 2.5 m past it
        cases.push_back({"rooftops", m,
                         {{0, 0, 0, 61, 60, 30.8f}, {20, 20, 30, 23, 23, 33}, {62, 0, 30, 63, 1, 30.5f}}});
    }
    {
        // Equal footprints merge in box order: the lower first takes the other only
        // when that one's top is within 1 m of its own.
        TestMesh m;
        m.AddBlock({0, 0, 0}, {10, 10, 10}, 4);
        m.AddBlock({0.5f, 0, 10.01f}, {10.5f, 10, 12}, 4);
        cases.push_back({"equal footprints", m, {{0, 0, 0, 10, 10, 10}, {0.5f, 0, 10.01f, 10.5f, 10, 12}}});
    }
    {
        // A stray vertex 100 km away stretches a building over millions of grid cells;
        // its rooftop still merges into it.
        TestMesh m;
        m.AddBlock({0, 0, 0}, {20, 20, 30}, 4);
        m.AddTriangle(0, m.AddVertex({1e5f, 1e5f, 0}), 1, 4);
        m.AddBlock({5, 5, 30}, {8, 8, 30.8f}, 4);
        cases.push_back({"stray vertex", m, {{0, 0, 0, 1e5f, 1e5f, 30.8f}}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wh::BuildingBoxes b;
        wh::FindBuildings(c.mesh.View(), 1.0f, b);
        ASSERT_EQ(b.BuildingCount(), c.boxes.size());
        for (size_t k = 0; k < c.boxes.size(); ++k)
            for (int a = 0; a < 6; ++a) EXPECT_FLOAT_EQ(b.boxes[6 * k + a], c.boxes[k][a]) << "box " << k;
        ASSERT_EQ(b.faceBuilding.size(), static_cast<size_t>(c.mesh.FaceCount()));
        for (int32_t f = 0; f < c.mesh.FaceCount(); ++f) {
            const int32_t k = b.faceBuilding[f];
            if (c.mesh.ids[f] == 39) {
                EXPECT_EQ(k, -1);
                continue;
            }
            ASSERT_GE(k, 0);
            // Every face lies in its building's box.
            for (int corner = 0; corner < 3; ++corner)
                for (int a = 0; a < 3; ++a) {
                    const float p = c.mesh.positions[3 * c.mesh.faces[3 * f + corner] + a];
                    EXPECT_GE(p, b.boxes[6 * k + a]);
                    EXPECT_LE(p, b.boxes[6 * k + 3 + a]);
                }
        }
    }
}

TEST(FindBuildings, NoBuildingFaces) {
    TestMesh m;
    m.AddBlock({0, 0, 0}, {1, 1, 1}, 39);
    m.faces.insert(m.faces.end(), {0, 1, 500});  // a corner out of range
    m.ids.push_back(4);
    wh::BuildingBoxes b;
    b.boxes = {1, 2, 3, 4, 5, 6};
    wh::FindBuildings(m.View(), 0.0f, b);
    EXPECT_EQ(b.BuildingCount(), 0u);
    EXPECT_EQ(b.faceBuilding, std::vector<int32_t>(13, -1));
}

}  // namespace
