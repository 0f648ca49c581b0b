/*
 * Checks the text that the OBJ and MTL writers produce for aged meshes, and the naming of the aged
 * output path. Each mesh becomes a group whose vertices carry three weathering values. Faces are
 * written with 1-based indices that run on across groups, and each face is preceded by a usemtl
 * line for its id. A second test moves the origin and checks the positions written.
 */
#include "apps/aged_obj_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using wh::app::AgedMesh;

TEST(AgedObjWriter, VerticesCarryTheirWeatheringAndFacesTheirIds) {
  AgedMesh a;
  a.name = "City";
  a.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
  // Three values per vertex, appended to its v line.
  a.values = {0.5f, 0.25f, 0, 0, 0, 0, 1, 0, 0.125f, 0, 0, 0};
  a.faces = {0, 1, 2, 1, 3, 2, 0, 1, 9};  // the last names a vertex the mesh lacks
  a.ids = {4, 201, 204};
  AgedMesh b;
  b.name = "Tower";
  b.positions = {5, 5, 5, 6, 5, 5, 5, 6, 5};
  b.faces = {0, 1, 2};
  b.ids = {4};
  // The face that names vertex 9 is dropped with its id 204. The Tower, which has no values,
  // writes zeros. Its indices continue from 5 after City's four vertices.
  EXPECT_EQ(wh::app::FormatAgedObj({a, b}, "x_aged.mtl"),
            "# wildhold aged buildings\nmtllib x_aged.mtl\n"
            "g City\nv 0 0 0 0.5 0.25 0\nv 1 0 0 0 0 0\nv 0 1 0 1 0 0.125\nv 1 1 0 0 0 0\n"
            "usemtl 4\nf 1 2 3\nusemtl 201\nf 2 4 3\n"
            "g Tower\nv 5 5 5 0 0 0\nv 6 5 5 0 0 0\nv 5 6 5 0 0 0\nusemtl 4\nf 5 6 7\n");
  const std::string mtl = wh::app::FormatAgedMtl({b});
  std::vector<std::string> names;
  // Collects each name that follows "newmtl ", up to the end of its line.
  for (size_t at = mtl.find("newmtl "); at != std::string::npos; at = mtl.find("newmtl ", at + 1))
    names.push_back(mtl.substr(at + 7, mtl.find('\n', at) - at - 7));
  // Five materials are listed, although b uses only id 4.
  EXPECT_EQ(names, (std::vector<std::string>{"4", "201", "202", "203", "204"}));
  EXPECT_NE(mtl.find("newmtl 203\nKd 0.361 0.275 0.188\n"), std::string::npos) << mtl;
  // _aged goes before the extension, and .obj is added where there is none.
  EXPECT_EQ(wh::app::AgedPathFor("out/grown.obj"), "out/grown_aged.obj");
  EXPECT_EQ(wh::app::AgedPathFor("grown"), "grown_aged.obj");
}

// About a moved origin, the aged meshes are written where the targets' file has them,
// in double; an axis whose origin was kept keeps its float text.
TEST(AgedObjWriter, WritesPositionsWhereTheTargetsFileHasThem) {
  AgedMesh lawn;
  lawn.name = "City";
  lawn.positions = {-20, -20, 0, 20, -20, 0.1f, -20, 20, 0};
  lawn.faces = {0, 1, 2};
  lawn.ids = {39};
  wh::app::LocalOrigin origin;
  origin.offset = {10000000, 10000000, 0};
  // x and y become 1e7 - 20 = 9999980 and 1e7 + 20 = 10000020. z, whose origin is 0, keeps its
  // float text 0.1.
  EXPECT_EQ(wh::app::FormatAgedObj({lawn}, "x_aged.mtl", origin),
            "# wildhold aged buildings\nmtllib x_aged.mtl\n"
            "g City\nv 9999980 9999980 0 0 0 0\nv 10000020 9999980 0.1 0 0 0\nv 9999980 10000020 0 0 0 0\n"
            "usemtl 39\nf 1 2 3\n");
}

}  // namespace
