#include "engines/cloud/shape_sdf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using olshape::ShapeSDF;

struct Mesh {
    std::vector<float> points;
    std::vector<int32_t> triangles;

    int32_t Add(float x, float y, float z) {
        points.insert(points.end(), {x, y, z});
        return static_cast<int32_t>(points.size() / 3 - 1);
    }
};

enum class Split { MainDiagonal, AntiDiagonal, Fan };

// An axis-aligned box, each face with its own four corners. Per face the corners run
// (s0,t0) (s1,t0) (s1,t1) (s0,t1) in the face's (s, t) plane; MainDiagonal cuts each
// face from (s0,t0) to (s1,t1), which on a cube at the origin is the line s = t.
Mesh Box(const wh::Vec3& lo, const wh::Vec3& hi, Split split = Split::MainDiagonal) {
    Mesh m;
    for (int axis = 0; axis < 3; ++axis) {
        const int s = (axis + 1) % 3, t = (axis + 2) % 3;
        for (float a : {lo[axis], hi[axis]}) {
            int32_t c[4];
            const float st[4][2] = {{lo[s], lo[t]}, {hi[s], lo[t]}, {hi[s], hi[t]}, {lo[s], hi[t]}};
            for (int i = 0; i < 4; ++i) {
                wh::Vec3 p;
                p[axis] = a;
                p[s] = st[i][0];
                p[t] = st[i][1];
                c[i] = m.Add(p.x, p.y, p.z);
            }
            switch (split) {
                case Split::MainDiagonal:
                    m.triangles.insert(m.triangles.end(), {c[0], c[1], c[2], c[0], c[2], c[3]});
                    break;
                case Split::AntiDiagonal:
                    m.triangles.insert(m.triangles.end(), {c[1], c[2], c[3], c[1], c[3], c[0]});
                    break;
                case Split::Fan: {
                    wh::Vec3 mid;
                    mid[axis] = a;
                    mid[s] = 0.5f * (lo[s] + hi[s]);
                    mid[t] = 0.5f * (lo[t] + hi[t]);
                    const int32_t k = m.Add(mid.x, mid.y, mid.z);
                    for (int i = 0; i < 4; ++i) m.triangles.insert(m.triangles.end(), {c[i], c[(i + 1) % 4], k});
                    break;
                }
            }
        }
    }
    return m;
}

float At(const ShapeSDF& f, int x, int y, int z) {
    return f.distances[static_cast<size_t>(x) + static_cast<size_t>(f.nx) * (y + static_cast<size_t>(f.ny) * z)];
}

TEST(ShapeSDF, MakeGivesAnEmptyField) {
    const auto f = olshape::MakeShapeSDF();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->nx + f->ny + f->nz, 0);
    EXPECT_EQ(f->voxel, 1.0f);
    EXPECT_TRUE(f->distances.empty());
    EXPECT_EQ(f->insideCount + f->surfaceCount, 0);
    EXPECT_EQ(f->thickness, 0.0f);
}

TEST(ShapeSDF, ClosedCubeDistances) {
    const Mesh cube = Box({0, 0, 0}, {10, 10, 10});
    ShapeSDF f;
    std::string error;
    ASSERT_TRUE(olshape::BuildShapeSDF(cube.points, cube.triangles, 16, 2.0f, &f, error)) << error;
    EXPECT_EQ(f.voxel, 0.875f);
    EXPECT_EQ(f.nx, 18);
    EXPECT_EQ(f.ny, 18);
    EXPECT_EQ(f.nz, 18);
    EXPECT_EQ(f.origin, wh::Vec3(-2.1875f, -2.1875f, -2.1875f));
    EXPECT_EQ(f.meshMin, wh::Vec3(0, 0, 0));
    EXPECT_EQ(f.meshMax, wh::Vec3(10, 10, 10));
    ASSERT_EQ(f.distances.size(), 18u * 18u * 18u);
    // Voxel 8 has its centre at 4.8125 m, six voxels from the outside.
    EXPECT_EQ(At(f, 8, 8, 8), -4.8125f);
    // Voxel 2 lies just outside the face at 0, voxel 15 just outside the face at 10.
    EXPECT_EQ(At(f, 2, 8, 8), 1.3125f);
    EXPECT_EQ(At(f, 8, 15, 8), 1.3125f);
    EXPECT_EQ(At(f, 8, 8, 2), 1.3125f);
    EXPECT_EQ(f.thickness, 4.8125f);
    EXPECT_EQ(f.insideCount, 11 * 11 * 11);  // centres 0.4375 .. 9.1875
    // Hits at 0 fall in voxel 3 and hits at 10 in voxel 14, on rays through the 11 x 11
    // inner centres of each face; the three families share the 3 x 11 - 2 voxels of
    // the edges at voxel 3.
    EXPECT_EQ(f.surfaceCount, 3 * 2 * 11 * 11 - 3 * 11 + 1);
}

// Rays through the voxel centres run exactly along the diagonals of the faces (and, for
// the fans, through their centre vertices): a closed box must vote the same whatever
// its triangulation.
TEST(ShapeSDF, TriangulationDoesNotChangeTheVote) {
    std::string error;
    ShapeSDF reference;
    const Mesh anti = Box({0, 0, 0}, {11, 11, 11}, Split::AntiDiagonal);
    ASSERT_TRUE(olshape::VoxeliseMeshSDF(anti.points, anti.triangles, 1.0f, 2.0f, &reference, error)) << error;
    EXPECT_EQ(reference.insideCount, 11 * 11 * 11);
    for (Split split : {Split::MainDiagonal, Split::Fan}) {
        SCOPED_TRACE(static_cast<int>(split));
        const Mesh box = Box({0, 0, 0}, {11, 11, 11}, split);
        ShapeSDF f;
        ASSERT_TRUE(olshape::VoxeliseMeshSDF(box.points, box.triangles, 1.0f, 2.0f, &f, error)) << error;
        EXPECT_EQ(f.insideCount, reference.insideCount);
        EXPECT_EQ(f.surfaceCount, reference.surfaceCount);
        EXPECT_EQ(f.distances, reference.distances);
    }
    // And the example cube, whose face diagonals the centres hit too.
    ShapeSDF mainCube, antiCube;
    const Mesh a = Box({0, 0, 0}, {10, 10, 10}, Split::MainDiagonal);
    const Mesh b = Box({0, 0, 0}, {10, 10, 10}, Split::AntiDiagonal);
    ASSERT_TRUE(olshape::BuildShapeSDF(a.points, a.triangles, 16, 2.0f, &mainCube, error));
    ASSERT_TRUE(olshape::BuildShapeSDF(b.points, b.triangles, 16, 2.0f, &antiCube, error));
    EXPECT_EQ(mainCube.distances, antiCube.distances);
}

// An octahedron centred on a voxel centre: the rays through its centre run through
// its six vertices along every axis, and rays in its three middle planes along its
// edges. Every centre strictly inside must be voted inside, none outside.
TEST(ShapeSDF, RaysThroughVerticesAndEdgesVoteOnce) {
    const float c = 0.5f, r = 4.5f;
    Mesh octa;
    const int32_t px = octa.Add(c + r, c, c), nx = octa.Add(c - r, c, c);
    const int32_t py = octa.Add(c, c + r, c), ny = octa.Add(c, c - r, c);
    const int32_t pz = octa.Add(c, c, c + r), nz = octa.Add(c, c, c - r);
    octa.triangles = {px, py, pz, py, nx, pz, nx, ny, pz, ny, px, pz,
                      py, px, nz, nx, py, nz, ny, nx, nz, px, ny, nz};
    ShapeSDF f;
    std::string error;
    ASSERT_TRUE(olshape::VoxeliseMeshSDF(octa.points, octa.triangles, 1.0f, 2.0f, &f, error)) << error;
    // Centres are c plus whole offsets; |dx| + |dy| + |dz| <= 4 are the inside ones.
    EXPECT_EQ(f.insideCount, 129);
    for (int z = 0; z < f.nz; ++z)
        for (int y = 0; y < f.ny; ++y)
            for (int x = 0; x < f.nx; ++x) {
                const float sum = std::fabs(f.origin.x + static_cast<float>(x) - c) +
                                  std::fabs(f.origin.y + static_cast<float>(y) - c) +
                                  std::fabs(f.origin.z + static_cast<float>(z) - c);
                if (sum < r) {
                    EXPECT_LT(At(f, x, y, z), 0.0f) << x << "," << y << "," << z;
                } else if (sum > r + 3.0f) {
                    EXPECT_GT(At(f, x, y, z), 0.0f) << x << "," << y << "," << z;
                }
            }
}

// A non-convex closed mesh (several spans per ray) against its analytic inside.
TEST(ShapeSDF, TorusSignsMatchTheShape) {
    const int nu = 48, nv = 24;
    const float major = 6.0f, minor = 2.0f;
    Mesh torus;
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j) {
            const float u = 6.2831853f * static_cast<float>(i) / nu, v = 6.2831853f * static_cast<float>(j) / nv;
            torus.Add((major + minor * std::cos(v)) * std::cos(u), (major + minor * std::cos(v)) * std::sin(u),
                      minor * std::sin(v));
        }
    auto id = [&](int i, int j) { return static_cast<int32_t>((i % nu) * nv + (j % nv)); };
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j)
            torus.triangles.insert(torus.triangles.end(), {id(i, j), id(i + 1, j), id(i + 1, j + 1), id(i, j),
                                                           id(i + 1, j + 1), id(i, j + 1)});
    ShapeSDF f;
    std::string error;
    ASSERT_TRUE(olshape::BuildShapeSDF(torus.points, torus.triangles, 40, 0.22f * 16.0f, &f, error)) << error;
    // Threads share out triangles, rays and lines; the field is the same on any count.
    for (unsigned threads : {1u, 3u}) {
        ShapeSDF other;
        ASSERT_TRUE(olshape::BuildShapeSDF(torus.points, torus.triangles, 40, 0.22f * 16.0f, &other, error, threads));
        ASSERT_EQ(other.distances.size(), f.distances.size());
        EXPECT_TRUE(std::equal(f.distances.begin(), f.distances.end(), other.distances.begin())) << threads;
        EXPECT_EQ(other.insideCount, f.insideCount);
        EXPECT_EQ(other.thickness, f.thickness);
    }
    int64_t checked = 0;
    for (int z = 0; z < f.nz; ++z)
        for (int y = 0; y < f.ny; ++y)
            for (int x = 0; x < f.nx; ++x) {
                const wh::Vec3 p = f.origin + f.voxel * wh::Vec3(static_cast<float>(x), static_cast<float>(y),
                                                                 static_cast<float>(z));
                const float ring = std::sqrt(p.x * p.x + p.y * p.y) - major;
                const float analytic = std::sqrt(ring * ring + p.z * p.z) - minor;
                const float d = At(f, x, y, z);
                if (analytic < -0.1f) {
                    ++checked;
                    EXPECT_LT(d, 0.0f) << x << "," << y << "," << z;
                } else if (analytic > f.voxel) {
                    EXPECT_GT(d, 0.0f) << x << "," << y << "," << z;
                    // Centre-to-centre distances plus half a voxel: within 1.5 voxels of the truth.
                    EXPECT_NEAR(d, analytic, 1.5f * f.voxel) << x << "," << y << "," << z;
                }
            }
    EXPECT_GT(checked, 1000);
}

TEST(ShapeSDF, OpenQuadIsOnlySurface) {
    Mesh quad;
    quad.Add(0, 0, 5.3f);
    quad.Add(10, 0, 5.3f);
    quad.Add(10, 10, 5.3f);
    quad.Add(0, 10, 5.3f);
    quad.triangles = {0, 1, 2, 0, 2, 3};
    ShapeSDF f;
    std::string error;
    ASSERT_TRUE(olshape::VoxeliseMeshSDF(quad.points, quad.triangles, 0.9f, 2.2f, &f, error)) << error;
    EXPECT_EQ(f.insideCount, 0);
    const float h = f.voxel;
    int64_t surface = 0, neighbours = 0;
    for (float d : f.distances) {
        surface += d == -0.5f * h;
        neighbours += d == 1.5f * h;
        EXPECT_TRUE(d == -0.5f * h || d >= 1.5f * h) << d;
    }
    EXPECT_EQ(surface, f.surfaceCount);
    const int64_t across = 11;  // centres 0.45 .. 9.45 on each axis of the quad
    EXPECT_EQ(surface, across * across);
    EXPECT_EQ(neighbours, 2 * surface + 4 * across);  // above, below and around the rim
    EXPECT_EQ(f.thickness, 0.5f * h);
}

TEST(ShapeSDF, ResolutionIsClampedTo16Through512) {
    struct Case {
        int resolution;
        wh::Vec3 size;  // box from the origin, band 0
        float divisor;
    };
    // Boxes deep enough (over five voxels) that no finer pass replaces the grid.
    const Case cases[] = {
        {2000, {10, 1, 1}, 512}, {512, {10, 1, 1}, 512}, {8, {10, 10, 10}, 16}, {-4, {10, 10, 10}, 16},
        {17, {10, 10, 10}, 17},  {100, {10, 10, 10}, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resolution);
        const Mesh box = Box({0, 0, 0}, c.size);
        ShapeSDF f;
        std::string error;
        ASSERT_TRUE(olshape::BuildShapeSDF(box.points, box.triangles, c.resolution, 0.0f, &f, error)) << error;
        EXPECT_EQ(f.voxel, 10.0f / c.divisor);
    }
}

TEST(ShapeSDF, ThinShapeIsVoxelisedAgainMoreFinely) {
    const Mesh slab = Box({0, 0, 0}, {10, 10, 0.2f});
    const float band = 2.2f;
    const float coarse = (2.0f * band + 10.0f) / 16.0f;
    ShapeSDF f;
    std::string error;
    ASSERT_TRUE(olshape::BuildShapeSDF(slab.points, slab.triangles, 16, band, &f, error)) << error;
    EXPECT_EQ(f.voxel, 0.2f * coarse);
    EXPECT_GT(f.insideCount, 0);  // the finer grid has centres inside the slab
    EXPECT_EQ(f.meshMax, wh::Vec3(10, 10, 0.2f));
}

TEST(ShapeSDF, ThinPassVoxelSize) {
    struct Case {
        float thickness, h, band;
        wh::Vec3 extent;
        float want;
    };
    const float budget = static_cast<float>(std::cbrt(1e6 / 4.8e7));
    const Case cases[] = {
        {0.5f, 1.0f, 0.0f, {10, 10, 1}, 0.2f},        // a fifth of a voxel at most
        {4.0f, 1.0f, 0.0f, {10, 10, 10}, 0.8f},       // a fifth of the depth
        {4.9f, 1.0f, 0.0f, {10, 10, 10}, 0.0f},       // 0.98 h is not finer enough
        {5.0f, 1.0f, 0.0f, {10, 10, 10}, 0.0f},       // deep enough
        {0.5f, 1.0f, 0.0f, {1000, 1000, 1}, budget},  // held to the voxel budget
        {0.5f, 1.0f, 0.0f, {10000, 10000, 1}, 0.0f},  // the budget leaves nothing finer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.thickness);
        EXPECT_FLOAT_EQ(olshape::ThinShapeVoxelSize(c.thickness, c.h, c.band, c.extent), c.want);
    }
}

TEST(ShapeSDF, RefusesBadInputAndLeavesTheRecord) {
    const Mesh cube = Box({0, 0, 0}, {10, 10, 10});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        std::vector<float> points;
        std::vector<int32_t> triangles;
        float h, band;
        bool viaBuild;  // the resolution entry refuses it too
    };
    auto withPoint = [&](size_t i, float v) {
        std::vector<float> p = cube.points;
        p[i] = v;
        return p;
    };
    auto withIndex = [&](size_t i, int32_t v) {
        std::vector<int32_t> t = cube.triangles;
        t[i] = v;
        return t;
    };
    std::vector<int32_t> partial = cube.triangles;
    partial.pop_back();
    const int32_t pointCount = static_cast<int32_t>(cube.points.size() / 3);
    const Case cases[] = {
        {"no triangles", cube.points, {}, 1.0f, 1.0f, true},
        {"partial triangle", cube.points, partial, 1.0f, 1.0f, true},
        {"two points", {0, 0, 0, 1, 1, 1}, {0, 1, 0}, 1.0f, 1.0f, true},
        {"negative index", cube.points, withIndex(4, -1), 1.0f, 1.0f, true},
        {"index past the end", cube.points, withIndex(7, pointCount), 1.0f, 1.0f, true},
        {"NaN point", withPoint(5, nan), cube.triangles, 1.0f, 1.0f, true},
        {"infinite point", withPoint(0, std::numeric_limits<float>::infinity()), cube.triangles, 1.0f, 1.0f, true},
        {"no extent", std::vector<float>(cube.points.size(), 3.0f), cube.triangles, 1.0f, 1.0f, true},
        {"zero voxel", cube.points, cube.triangles, 0.0f, 1.0f, false},
        {"NaN voxel", cube.points, cube.triangles, nan, 1.0f, false},
        {"NaN band", cube.points, cube.triangles, 1.0f, nan, true},
        {"over 200M voxels", cube.points, cube.triangles, 0.016f, 0.0f, false},
        {"absurd voxel count", cube.points, cube.triangles, 1e-20f, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShapeSDF f;
        f.nx = 77;
        std::string error;
        EXPECT_FALSE(olshape::VoxeliseMeshSDF(c.points, c.triangles, c.h, c.band, &f, error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(f.nx, 77);
        EXPECT_TRUE(f.distances.empty());
        if (c.viaBuild) {
            error.clear();
            EXPECT_FALSE(olshape::BuildShapeSDF(c.points, c.triangles, 16, c.band, &f, error));
            EXPECT_FALSE(error.empty());
            EXPECT_EQ(f.nx, 77);
        }
    }
    std::string error;
    ShapeSDF f;
    EXPECT_FALSE(olshape::VoxeliseMeshSDF(cube.points, cube.triangles, 0.016f, 0.0f, &f, error));
    EXPECT_NE(error.find("200000000"), std::string::npos) << error;
}

TEST(ShapeSDF, MeshThatMarksNoVoxelFails) {
    // A speck between voxel centres: no ray meets it and no hit falls in a voxel it fills.
    Mesh speck;
    speck.Add(0.1f, 0.1f, 0.1f);
    speck.Add(0.11f, 0.1f, 0.1f);
    speck.Add(0.1f, 0.11f, 0.11f);
    speck.triangles = {0, 1, 2};
    ShapeSDF f;
    f.nx = 77;
    std::string error;
    EXPECT_FALSE(olshape::VoxeliseMeshSDF(speck.points, speck.triangles, 1.0f, 1.0f, &f, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(f.nx, 77);
}

}  // namespace
