// Small meshes for the aging engine's tests, and checks of the geometry it adds.
#pragma once

#include "aging/engine/aging_records.h"
#include "common/vec_math.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace wh::test {

struct TestMesh {
    std::vector<float> positions;
    std::vector<int32_t> faces;
    std::vector<int32_t> ids;

    int32_t AddVertex(Vec3 p) {
        positions.insert(positions.end(), {p.x, p.y, p.z});
        return static_cast<int32_t>(positions.size() / 3 - 1);
    }
    int32_t AddTriangle(int32_t a, int32_t b, int32_t c, int32_t id) {
        faces.insert(faces.end(), {a, b, c});
        ids.push_back(id);
        return static_cast<int32_t>(ids.size() - 1);
    }
    // Four new vertices and the triangles (0, 1, 2) and (0, 2, 3); returns the first face.
    int32_t AddQuad(Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3, int32_t id) {
        const int32_t a = AddVertex(p0), b = AddVertex(p1), c = AddVertex(p2), d = AddVertex(p3);
        const int32_t first = AddTriangle(a, b, c, id);
        AddTriangle(a, c, d, id);
        return first;
    }
    // A closed block of eight shared vertices and twelve outward triangles.
    void AddBlock(Vec3 lo, Vec3 hi, int32_t id) {
        int32_t v[8];
        for (int k = 0; k < 8; ++k)
            v[k] = AddVertex({(k & 1) ? hi.x : lo.x, (k & 2) ? hi.y : lo.y, (k & 4) ? hi.z : lo.z});
        const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
        for (const auto& q : quads) {
            AddTriangle(v[q[0]], v[q[1]], v[q[2]], id);
            AddTriangle(v[q[0]], v[q[2]], v[q[3]], id);
        }
    }
    // A window in the plane y = const facing -y: four shared corners, two triangles.
    int32_t AddWindow(float x0, float z0, float width, float height, float y, int32_t id) {
        const int32_t a = AddVertex({x0, y, z0}), b = AddVertex({x0 + width, y, z0}),
                      c = AddVertex({x0 + width, y, z0 + height}), d = AddVertex({x0, y, z0 + height});
        const int32_t first = AddTriangle(a, b, c, id);
        AddTriangle(a, c, d, id);
        return first;
    }
    // Each vertex's z as its height in metres (the lowest point at z = 0).
    std::vector<float> Heights(float unitsPerMetre = 1.0f) const {
        std::vector<float> h;
        for (size_t v = 2; v < positions.size(); v += 3) h.push_back(positions[v] / unitsPerMetre);
        return h;
    }
    int32_t FaceCount() const { return static_cast<int32_t>(ids.size()); }

    MeshView View() const {
        return {positions.data(), static_cast<int32_t>(positions.size() / 3), faces.data(),
                static_cast<int32_t>(ids.size()), ids.data()};
    }
    TestMesh Scaled(float k) const {
        TestMesh m = *this;
        for (float& p : m.positions) p *= k;
        return m;
    }
};

inline Vec3 NewPosition(const MeshEdits& e, int32_t corner) {
    const float* p = e.newVertices[static_cast<size_t>(-1 - corner)].position;
    return {p[0], p[1], p[2]};
}

inline Vec3 FaceNormal(const Vec3& a, const Vec3& b, const Vec3& c) { return Cross(b - a, c - a); }

// Faces [first, first + 12) of the edits must be a closed box over 8 new vertices of
// its own, every edge shared by two faces in opposite directions, with a positive
// volume and every face turned away from the box's centre.
inline void ExpectClosedOutwardBox(const MeshEdits& e, size_t first) {
    ASSERT_LE(first + 12, e.newFaces.size());
    std::map<int32_t, int> corners;
    std::map<std::pair<int32_t, int32_t>, int> edges;
    for (size_t f = first; f < first + 12; ++f) {
        for (int k = 0; k < 3; ++k) {
            const int32_t a = e.newFaces[f].corners[k], b = e.newFaces[f].corners[(k + 1) % 3];
            ASSERT_LT(a, 0) << "box faces use new vertices only";
            ASSERT_LT(static_cast<size_t>(-1 - a), e.newVertices.size());
            ++corners[a];
            ++edges[{a, b}];
        }
    }
    ASSERT_EQ(corners.size(), 8u);
    for (const auto& [edge, count] : edges) {
        EXPECT_EQ(count, 1);
        EXPECT_EQ(edges.count({edge.second, edge.first}), 1u) << "an open or doubly wound edge";
    }
    Vec3 centre;
    for (const auto& [c, uses] : corners) centre += NewPosition(e, c) / 8.0f;
    double volume = 0.0;
    for (size_t f = first; f < first + 12; ++f) {
        const auto& c = e.newFaces[f].corners;
        const Vec3 a = NewPosition(e, c[0]) - centre, b = NewPosition(e, c[1]) - centre,
                   d = NewPosition(e, c[2]) - centre;
        volume += Dot(a, Cross(b, d)) / 6.0;
        EXPECT_GT(Dot(FaceNormal(a, b, d), (a + b + d) / 3.0f), 0.0f) << "face " << f << " faces inward";
    }
    EXPECT_GT(volume, 0.0);
}

}  // namespace wh::test
