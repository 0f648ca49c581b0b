#include "platform/host/scene/mesh.h"

#include <gtest/gtest.h>

TEST(Mesh, FacesCarryMaterialIdsEdgesAndSmoothing) {
  Mesh m;
  m.setNumVerts(4);
  m.setNumFaces(2);
  m.faces[0].setVerts(0, 1, 2);
  m.faces[0].setEdgeVisFlags(1, 0, 1);
  m.faces[0].setMatID(202);
  m.faces[0].setSmGroup(1);
  EXPECT_EQ(m.getFaceMtlIndex(0), 202);
  EXPECT_EQ(m.faces[0].getEdgeVis(0), 1);
  EXPECT_EQ(m.faces[0].getEdgeVis(1), 0);
  EXPECT_EQ(m.faces[0].getEdgeVis(2), 1);
  m.faces[0].setEdgeVisFlags(0, 0, 0);
  EXPECT_EQ(m.getFaceMtlIndex(0), 202);  // edge bits leave the id alone
  m.setNumFaces(3, TRUE);
  EXPECT_EQ(m.getFaceMtlIndex(0), 202);
  m.setNumFaces(3, FALSE);
  EXPECT_EQ(m.getFaceMtlIndex(0), 0);
}

TEST(Mesh, MapChannelsGrowOnDemandIncludingHidden) {
  Mesh m;
  EXPECT_EQ(m.getNumMaps(), 2);
  EXPECT_TRUE(m.mapSupport(1));
  EXPECT_FALSE(m.mapSupport(0));
  EXPECT_FALSE(m.mapSupport(3));
  m.setMapSupport(3);
  EXPECT_EQ(m.getNumMaps(), 4);
  EXPECT_TRUE(m.mapSupport(3));
  m.setNumMapVerts(3, 5);
  m.setNumMapFaces(3, 2);
  m.Map(3).tv[4] = UVVert(0.5f, 0.25f, 0.0f);
  m.Map(3).tf[1].setTVerts(2, 3, 4);
  EXPECT_EQ(m.Map(3).vnum(), 5);
  EXPECT_EQ(m.Map(3).fnum(), 2);
  EXPECT_FALSE(m.mapSupport(MAP_ALPHA));
  m.setMapSupport(MAP_ALPHA);
  EXPECT_TRUE(m.mapSupport(MAP_ALPHA));
  m.setMapSupport(3, FALSE);
  EXPECT_FALSE(m.mapSupport(3));
  EXPECT_EQ(m.Map(3).vnum(), 0);

  const Mesh copy = m;
  EXPECT_TRUE(copy.mapSupport(MAP_ALPHA));
  m.FreeAll();
  EXPECT_EQ(m.getNumMaps(), 2);
  EXPECT_FALSE(m.mapSupport(MAP_ALPHA));
}

TEST(Mesh, BoundingBoxFollowsVertices) {
  Mesh m;
  m.setNumVerts(2);
  m.setVert(0, 1.0f, 2.0f, 3.0f);
  m.setVert(1, -1.0f, 0.0f, 5.0f);
  m.InvalidateGeomCache();
  EXPECT_EQ(m.getBoundingBox().pmin, Point3(-1, 0, 3));
  Matrix3 tm = TransMatrix(Point3(10, 0, 0));
  EXPECT_EQ(m.getBoundingBox(&tm).pmax, Point3(11, 2, 5));
}
