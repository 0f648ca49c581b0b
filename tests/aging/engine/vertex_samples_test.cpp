#include "aging/engine/vertex_samples.h"

#include "aging_test_mesh.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using wh::Vec3;
using wh::test::TestMesh;

struct Expect {
    int32_t vertex;
    int32_t triangle;
    float crease;
    Vec3 normal;
    Vec3 position;
};

struct Case {
    std::string name;
    TestMesh mesh;
    wh::RowMatrix matrix;
    std::vector<Expect> expect;
};

TestMesh CoplanarPair() {
    TestMesh m;
    const int32_t a = m.AddVertex({0, 0, 0}), b = m.AddVertex({2, 0, 0}), c = m.AddVertex({2, 1, 0}),
                  d = m.AddVertex({0, 1, 0});
    m.AddTriangle(a, b, c, 1);  // doubled area 2
    m.AddTriangle(a, c, d, 1);  // doubled area 2
    return m;
}

// Three faces of a unit cube around the origin, each a quad of its own four vertices
// (the corner is split three ways, as at a hard edge), the corner first in each.
TestMesh CubeCorner() {
    TestMesh m;
    m.AddQuad({0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}, 1);  // z = 0, normal -z
    m.AddQuad({0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}, 1);  // x = 0, normal -x
    m.AddQuad({0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, 1);  // y = 0, normal -y
    return m;
}

// Vertex 0 is shared by two faces folded back onto each other; the second, larger one
// leans, so the normal sum points neither way.
TestMesh FoldBack() {
    TestMesh m;
    const int32_t o = m.AddVertex({0, 0, 0}), x = m.AddVertex({1, 0, 0}), y = m.AddVertex({0, 1, 0}),
                  lean = m.AddVertex({0, 1.2f, 0.3f});
    m.AddTriangle(o, x, y, 1);     // (0, 0, 1)
    m.AddTriangle(o, lean, x, 1);  // (0, 0.3, -1.2)
    m.AddVertex({5, 5, 5});        // used by no face
    return m;
}

// A face with a corner past the vertex range next to a sound one.
TestMesh BadCorner() {
    TestMesh m;
    const int32_t a = m.AddVertex({0, 0, 0}), b = m.AddVertex({1, 0, 0}), c = m.AddVertex({0, 1, 0}),
                  lone = m.AddVertex({0, 0, 1});
    m.AddTriangle(a, b, c, 1);
    m.AddTriangle(lone, a, 99, 1);
    return m;
}

wh::RowMatrix TurnAndMove() {
    wh::RowMatrix m;
    const float rows[4][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 2}, {10, 20, 30}};  // a quarter turn, z doubled, moved
    for (int r = 0; r < 4; ++r)
        for (int a = 0; a < 3; ++a) m.rows[r][a] = rows[r][a];
    return m;
}

TEST(BuildVertexSamples, Table) {
    const float lean = 1.0f / std::sqrt(0.09f + 1.44f);
    const std::vector<Case> cases = {
        {"coplanar pair: flat, own normal", CoplanarPair(), {},
         {{0, 0, 0.0f, {0, 0, 1}, {0, 0, 0}}, {2, 0, 0.0f, {0, 0, 1}, {2, 1, 0}}, {3, 1, 0.0f, {0, 0, 1}, {0, 1, 0}}}},
        {"cube corner welded from three split faces", CubeCorner(), {},
         {{0, 0, 1.0f, {0, 0, -1}, {0, 0, 0}}, {4, 2, 1.0f, {-1, 0, 0}, {0, 0, 0}}, {8, 4, 1.0f, {0, -1, 0}, {0, 0, 0}},
          // an edge vertex of two faces at a right angle: |N| / A = 1 / sqrt(2)
          {1, 0, 3.0f * (1.0f - 1.0f / std::sqrt(2.0f)), {0, 0, -1}, {0, 1, 0}}}},
        {"fold-back takes the largest face's normal", FoldBack(), {},
         {{0, 1, 1.0f, {0, 0.3f * lean, -1.2f * lean}, {0, 0, 0}},
          {4, 0, 0.0f, {0, 0, 1}, {5, 5, 5}}}},
        {"the matrix moves positions and turns normals", CoplanarPair(), TurnAndMove(),
         {{1, 0, 0.0f, {0, 0, 1}, {10, 22, 30}}, {3, 1, 0.0f, {0, 0, 1}, {9, 20, 30}}}},
        {"a corner out of range adds nothing", BadCorner(), {},
         {{0, 0, 0.0f, {0, 0, 1}, {0, 0, 0}}, {3, 0, 0.0f, {0, 0, 1}, {0, 0, 1}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<wh::Sample> samples;
        wh::BuildVertexSamples(c.mesh.View(), c.matrix, samples);
        ASSERT_EQ(samples.size(), c.mesh.positions.size() / 3);
        for (const Expect& e : c.expect) {
            SCOPED_TRACE("vertex " + std::to_string(e.vertex));
            const wh::Sample& s = samples[e.vertex];
            EXPECT_EQ(s.triangle, e.triangle);
            EXPECT_NEAR(s.weight, e.crease, 1e-5f);
            for (int a = 0; a < 3; ++a) {
                EXPECT_NEAR(s.normal[a], e.normal[a], 1e-5f);
                EXPECT_NEAR(s.position[a], e.position[a], 1e-5f);
            }
        }
    }
}

TEST(BuildVertexSamples, EmptyMeshGivesNoSamples) {
    std::vector<wh::Sample> samples(3);
    wh::BuildVertexSamples(wh::MeshView{}, {}, samples);
    EXPECT_TRUE(samples.empty());
}

}  // namespace
