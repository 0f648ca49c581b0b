/*
 * Exercises the mesh container. It covers per-face material ids, edge visibility and smoothing
 * groups, map channels that appear when asked for, and bounding boxes. It also covers the
 * render-vertex normals that buildNormals derives from smoothing groups, copies, storage release,
 * and user-specified normals. The helpers FoldedPair and Fan build small meshes and call
 * buildNormals before returning, so each test can read face and render normals straight away.
 */
#include "platform/host/scene/mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

TEST(Mesh, FacesCarryMaterialIdsEdgesAndSmoothing) {
  Mesh m;
  m.setNumVerts(4);
  m.setNumFaces(2);
  m.faces[0].setVerts(0, 1, 2);
  // Each flag is one edge's visibility, in edge order 0, 1, 2.
  m.faces[0].setEdgeVisFlags(1, 0, 1);
  m.faces[0].setMatID(202);
  m.faces[0].setSmGroup(1);
  EXPECT_EQ(m.getFaceMtlIndex(0), 202);
  EXPECT_EQ(m.faces[0].getEdgeVis(0), 1);
  EXPECT_EQ(m.faces[0].getEdgeVis(1), 0);
  EXPECT_EQ(m.faces[0].getEdgeVis(2), 1);
  m.faces[0].setEdgeVisFlags(0, 0, 0);
  EXPECT_EQ(m.getFaceMtlIndex(0), 202);  // edge bits leave the id alone
  // With the keep flag TRUE, existing faces survive the resize, so face 0 still carries id 202.
  m.setNumFaces(3, TRUE);
  EXPECT_EQ(m.getFaceMtlIndex(0), 202);
  // Resizing without keep resets the faces, so the same face now reads the default id 0.
  m.setNumFaces(3, FALSE);
  EXPECT_EQ(m.getFaceMtlIndex(0), 0);
}

TEST(Mesh, MapChannelsGrowOnDemandIncludingHidden) {
  Mesh m;
  // A fresh mesh has two channels: channel 1 is supported and channel 0 is not.
  EXPECT_EQ(m.getNumMaps(), 2);
  EXPECT_TRUE(m.mapSupport(1));
  EXPECT_FALSE(m.mapSupport(0));
  EXPECT_FALSE(m.mapSupport(3));
  // Supporting channel 3 raises the count to 4, covering channels 0 through 3.
  m.setMapSupport(3);
  EXPECT_EQ(m.getNumMaps(), 4);
  EXPECT_TRUE(m.mapSupport(3));
  m.setNumMapVerts(3, 5);
  m.setNumMapFaces(3, 2);
  m.Map(3).tv[4] = UVVert(0.5f, 0.25f, 0.0f);
  m.Map(3).tf[1].setTVerts(2, 3, 4);
  EXPECT_EQ(m.Map(3).vnum(), 5);
  EXPECT_EQ(m.Map(3).fnum(), 2);
  // The hidden alpha channel is addressed by its constant and is switched on the same way as a
  // numbered one.
  EXPECT_FALSE(m.mapSupport(MAP_ALPHA));
  m.setMapSupport(MAP_ALPHA);
  EXPECT_TRUE(m.mapSupport(MAP_ALPHA));
  // Turning support off also empties the channel, so its vertex count drops from 5 to 0.
  m.setMapSupport(3, FALSE);
  EXPECT_FALSE(m.mapSupport(3));
  EXPECT_EQ(m.Map(3).vnum(), 0);

  // The copy keeps the hidden channel's support, which shows hidden channels are copied along with
  // the rest.
  const Mesh copy = m;
  EXPECT_TRUE(copy.mapSupport(MAP_ALPHA));
  // FreeAll goes back to the two default channels and drops the hidden one.
  m.FreeAll();
  EXPECT_EQ(m.getNumMaps(), 2);
  EXPECT_FALSE(m.mapSupport(MAP_ALPHA));
}

TEST(Mesh, BoundingBoxFollowsVertices) {
  Mesh m;
  m.setNumVerts(2);
  m.setVert(0, 1.0f, 2.0f, 3.0f);
  m.setVert(1, -1.0f, 0.0f, 5.0f);
  // The cache is invalidated after the vertices change so that the box is computed again from
  // them.
  m.InvalidateGeomCache();
  // pmin is the per-axis minimum of (1,2,3) and (-1,0,5), which is (-1,0,3).
  EXPECT_EQ(m.getBoundingBox().pmin, Point3(-1, 0, 3));
  Matrix3 tm = TransMatrix(Point3(10, 0, 0));
  // The box is taken over the transformed vertices: the maximum (1,2,5) shifted by (10,0,0) gives
  // (11,2,5).
  EXPECT_EQ(m.getBoundingBox(&tm).pmax, Point3(11, 2, 5));
}

namespace {

// Two triangles folded along the edge 0-1: one in the z = 0 plane, one in the x = 0 plane.
Mesh FoldedPair(DWORD smA, DWORD smB) {
  Mesh m;
  m.setNumVerts(4);
  m.setVert(0, 0.0f, 0.0f, 0.0f);
  m.setVert(1, 0.0f, 1.0f, 0.0f);
  m.setVert(2, 1.0f, 0.0f, 0.0f);
  m.setVert(3, 0.0f, 0.0f, 1.0f);
  m.setNumFaces(2);
  // (v2 - v0) x (v1 - v0) = (1,0,0) x (0,1,0) = (0,0,1).
  m.faces[0].setVerts(0, 2, 1);  // normal +z
  m.faces[1].setVerts(0, 1, 3);  // normal +x
  m.faces[0].setSmGroup(smA);
  m.faces[1].setSmGroup(smB);
  m.buildNormals();
  return m;
}

// Compares each component within 1e-5, because averaged normals carry rounding.
void ExpectNear(const Point3& a, const Point3& b) {
  EXPECT_NEAR(a.x, b.x, 1e-5f);
  EXPECT_NEAR(a.y, b.y, 1e-5f);
  EXPECT_NEAR(a.z, b.z, 1e-5f);
}

}  // namespace

TEST(Mesh, RenderVerticesShareNormalsBySmoothingGroup) {
  // h is each nonzero component of the normalized average of (0,0,1) and (1,0,0): (1,0,1)/sqrt(2)
  // = (h,0,h).
  const float h = std::sqrt(0.5f);
  {
    SCOPED_TRACE("one shared group: one averaged normal per shared vertex");
    // Groups 1 and 3 share bit 0, so the two faces smooth together at the shared vertices 0 and 1.
    const Mesh m = FoldedPair(1, 3);
    ExpectNear(m.getFaceNormal(0), Point3(0, 0, 1));
    ExpectNear(m.getFaceNormal(1), Point3(1, 0, 0));
    ASSERT_EQ(m.getNumRVerts(), 4);
    EXPECT_EQ(m.getRVert(0).NormalCount(), 1);
    ExpectNear(m.getRVert(0).rn.getNormal(), Point3(h, 0.0f, h));
    // The merged normal's group is the union of its faces' groups: 1 | 3 = 3.
    EXPECT_EQ(m.getRVert(0).rn.getSmGroup(), 3u);
    EXPECT_EQ(m.getRVert(2).NormalCount(), 1);
    // Vertex 2 belongs only to face 0, so its normal is face 0's.
    ExpectNear(m.getRVert(2).rn.getNormal(), Point3(0, 0, 1));
  }
  // 1 and 2 share no bit, and 0 means no group, so none of these pairs smooth.
  for (const auto& [a, b] : {std::pair<DWORD, DWORD>{1, 2}, {0, 0}, {0, 1}}) {
    SCOPED_TRACE(testing::Message() << "groups " << a << " and " << b << ": a normal per face");
    const Mesh m = FoldedPair(a, b);
    // Vertex 1 lies on the fold edge, so it is shared by both faces.
    const RVertex& rv = m.getRVert(1);
    ASSERT_EQ(rv.NormalCount(), 2);
    // With more than one normal, the normals are kept in the ern array in face order rather than
    // in rn.
    ASSERT_NE(rv.ern, nullptr);
    ExpectNear(rv.ern[0].getNormal(), Point3(0, 0, 1));
    ExpectNear(rv.ern[1].getNormal(), Point3(1, 0, 0));
  }
}

namespace {

// Faces 0, 1, ... fanned around vertex 0, each in its own plane, with the given
// smoothing groups.
Mesh Fan(const std::vector<DWORD>& groups) {
  Mesh m;
  // There are n + 1 ring vertices, so n faces can each use two neighbouring ring vertices.
  const int n = static_cast<int>(groups.size());
  m.setNumVerts(n + 2);
  m.setVert(0, 0.0f, 0.0f, 0.0f);
  for (int i = 0; i <= n; ++i) {
    const float a = 0.1f * static_cast<float>(i);
    // Ring vertex i+1 sits at angle 0.1*i on the unit circle, and its z cycles through -0.6, -0.3,
    // 0, 0.3, 0.6 so that neighbouring faces never lie in one plane.
    m.setVert(i + 1, std::cos(a), std::sin(a), 0.3f * static_cast<float>(i % 5) - 0.6f);
  }
  m.setNumFaces(n);
  for (int i = 0; i < n; ++i) {
    // Face i joins the hub to ring vertices i+1 and i+2, so consecutive faces share an edge.
    m.faces[static_cast<std::size_t>(i)].setVerts(0, static_cast<DWORD>(i + 1), static_cast<DWORD>(i + 2));
    m.faces[static_cast<std::size_t>(i)].setSmGroup(groups[static_cast<std::size_t>(i)]);
  }
  m.buildNormals();
  return m;
}

}  // namespace

TEST(Mesh, AFaceJoinsTheFirstNormalItsGroupsMeetAsThatNormalsGroupsWiden) {
  // 3 meets normal 0's group 1 and widens it to 3, so the 2 after it joins normal 0,
  // not the earlier 2; faces without groups and with unmet groups make their own.
  const Mesh m = Fan({1, 2, 3, 2, 0, 4});
  const RVertex& hub = m.getRVert(0);
  ASSERT_EQ(hub.NormalCount(), 4);
  ASSERT_NE(hub.ern, nullptr);
  // The first normal is the normalized sum of faces 0, 2 and 3, the faces that joined it.
  const Point3 first = (m.getFaceNormal(0) + m.getFaceNormal(2) + m.getFaceNormal(3)).Normalize();
  const struct {
    Point3 normal;
    DWORD groups;
  } expected[] = {{first, 3}, {m.getFaceNormal(1), 2}, {m.getFaceNormal(4), 0}, {m.getFaceNormal(5), 4}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    ExpectNear(hub.ern[i].getNormal(), expected[i].normal);
    EXPECT_EQ(hub.ern[i].getSmGroup(), expected[i].groups);
  }
  // A ring vertex between two faces of unmet groups has one normal per face.
  EXPECT_EQ(m.getRVert(2).NormalCount(), 2);
  // Vertex 1 belongs only to face 0, so it holds a single normal, in rn.
  EXPECT_EQ(m.getRVert(1).NormalCount(), 1);
  EXPECT_EQ(m.getRVert(1).ern, nullptr);

  // A vertex holds at most 255 normals; the faces past them add nothing.
  const Mesh crowded = Fan(std::vector<DWORD>(300, 0));
  EXPECT_EQ(crowded.getRVert(0).NormalCount(), 255);
  // The kept normals are the first 255, so the last one comes from face 254.
  ExpectNear(crowded.getRVert(0).ern[254].getNormal(), crowded.getFaceNormal(254));
}

TEST(Mesh, ACopyRendersWithNormalsOfItsOwn) {
  Mesh copy;
  {
    const Mesh original = Fan({1, 2, 0});
    // The original is destroyed at the end of this block, so the copy's normals must not depend on
    // its storage.
    copy = original;
  }
  // The copy constructor is checked the same way as the assignment.
  const Mesh second(copy);
  const Mesh* meshes[] = {&copy, &second};
  for (const Mesh* m : meshes) {
    const RVertex& hub = m->getRVert(0);
    ASSERT_EQ(hub.NormalCount(), 3);
    // Groups 1, 2 and 0 share no bits, so each face keeps its own normal at the hub, in face
    // order.
    for (int i = 0; i < 3; ++i) ExpectNear(hub.ern[i].getNormal(), m->getFaceNormal(i));
  }
}

TEST(Mesh, ResizingWithoutKeepAndFreeingGiveTheStorageBack) {
  Mesh m = Fan({1, 2, 0});
  m.setNumVerts(1000);
  m.setNumFaces(1000);
  m.setNumVerts(10);
  m.setNumFaces(5);
  // Shrinking without keep leaves the capacity equal to the new size, so the 1000-element storage
  // is released.
  EXPECT_EQ(m.verts.capacity(), 10u);
  EXPECT_EQ(m.faces.capacity(), 5u);
  // FreeAll also drops the render vertices built by buildNormals in Fan.
  m.FreeAll();
  EXPECT_EQ(m.verts.capacity(), 0u);
  EXPECT_EQ(m.faces.capacity(), 0u);
  EXPECT_EQ(m.getNumRVerts(), 0);
}

TEST(Mesh, SpecifiedVertexNormalsSurviveRebuildsAndSpecsCheckThemselves) {
  // Shared group 1 would average the normal at vertex 0; setNormal below overrides it.
  Mesh m = FoldedPair(1, 1);
  // setNormal marks the render vertex SPECIFIED_NORMAL, which makes the rebuild keep the value.
  m.setNormal(0, Point3(0, 0, 1));
  m.buildNormals();
  EXPECT_TRUE(m.getRVert(0).rFlags & SPECIFIED_NORMAL);
  EXPECT_EQ(m.getRVert(0).NormalCount(), 1);
  // Exact equality holds because the specified normal is kept as given, not recomputed.
  EXPECT_EQ(m.getRVert(0).rn.getNormal(), Point3(0, 0, 1));

  // There is no spec until SpecifyNormals creates one.
  EXPECT_EQ(m.GetSpecifiedNormals(), nullptr);
  m.SpecifyNormals();
  MeshNormalSpec* specified = m.GetSpecifiedNormals();
  ASSERT_NE(specified, nullptr);
  specified->SetNumNormals(1);
  specified->Normal(0) = Point3(0, 3, 4);
  specified->SetNumFaces(2);
  specified->Face(0).SetNormalID(0, 0);
  specified->Face(0).SetNormalID(1, 7);  // names no normal
  // CheckNormals normalizes (0,3,4) by its length 5 to (0,0.6,0.8) and resets ids naming no normal
  // to -1; unset ids such as face 1's also read -1.
  EXPECT_TRUE(specified->CheckNormals());
  ExpectNear(specified->Normal(0), Point3(0.0f, 0.6f, 0.8f));
  EXPECT_EQ(specified->Face(0).GetNormalID(1), -1);
  EXPECT_EQ(specified->Face(1).GetNormalID(2), -1);
  // The copy carries its own spec, so clearing the original's leaves the copy's in place.
  const Mesh copy = m;
  m.ClearSpecifiedNormals();
  EXPECT_EQ(m.GetSpecifiedNormals(), nullptr);
  ASSERT_NE(const_cast<Mesh&>(copy).GetSpecifiedNormals(), nullptr);
}

TEST(Mesh, TextureVerticesAndFacesAreChannelOne) {
  Mesh m;
  // With channel 1 off, the texture counts read 0.
  m.setMapSupport(1, FALSE);
  EXPECT_EQ(m.getNumTVerts(), 0);
  EXPECT_EQ(m.getNumTVFaces(), 0);
  // Sizing the texture vertices turns channel 1 back on.
  m.setNumTVerts(3);
  m.setNumTVFaces(1);
  EXPECT_TRUE(m.mapSupport(1));
  m.setTVert(2, UVVert(0.5f, 0.25f, 0.0f));
  m.getTVFace(0).setTVerts(2, 1, 0);
  // The texture calls write into Map(1): its tv and tf arrays.
  EXPECT_EQ(m.Map(1).tv[2], UVVert(0.5f, 0.25f, 0.0f));
  EXPECT_EQ(m.Map(1).tf[0].t[0], 2u);
  EXPECT_EQ(m.getNumTVerts(), 3);
  EXPECT_EQ(m.getNumTVFaces(), 1);
}
