// The render camera over targets from a file: it frames the largest lawn, however many
// faces the lawn is made of and in whatever order the file lists them.
#include "apps/city_materials.h"
#include "apps/host_render.h"
#include "apps/render_scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using wh::TargetTriangles;
using wh::app::CameraView;
using wh::app::DefaultCameraView;
using wh::app::kCityLawn;
using wh::app::kCityMasonry;
using wh::app::kCityPavement;

struct Face {
  Point3 a, b, c;
  uint32_t id;
};

// A quad as two triangles, corners counter-clockwise seen from the side it looks to.
void AddQuad(std::vector<Face>& faces, const Point3& a, const Point3& b, const Point3& c, const Point3& d,
             uint32_t id) {
  faces.push_back({a, b, c, id});
  faces.push_back({a, c, d, id});
}

// Ground over [x0, x1] x [y0, y1] at height z, in square tiles of `tile` metres row by
// row from the south-west; one quad when tile is 0.
void AddGround(std::vector<Face>& faces, float x0, float y0, float x1, float y1, float z, float tile,
               uint32_t id) {
  const int nx = tile > 0.0f ? static_cast<int>(std::lround((x1 - x0) / tile)) : 1;
  const int ny = tile > 0.0f ? static_cast<int>(std::lround((y1 - y0) / tile)) : 1;
  const auto x = [&](int i) { return i == nx ? x1 : x0 + (x1 - x0) * static_cast<float>(i) / static_cast<float>(nx); };
  const auto y = [&](int j) { return j == ny ? y1 : y0 + (y1 - y0) * static_cast<float>(j) / static_cast<float>(ny); };
  for (int j = 0; j < ny; ++j) {
    for (int i = 0; i < nx; ++i) {
      AddQuad(faces, Point3(x(i), y(j), z), Point3(x(i + 1), y(j), z), Point3(x(i + 1), y(j + 1), z),
              Point3(x(i), y(j + 1), z), id);
    }
  }
}

// A masonry box standing on the ground, its footprint centred on `foot`.
void AddStatue(std::vector<Face>& faces, const Point3& foot, float side, float height) {
  const float h = 0.5f * side;
  const Point3 c[8] = {foot + Point3(-h, -h, 0.0f),   foot + Point3(h, -h, 0.0f),  foot + Point3(h, h, 0.0f),
                       foot + Point3(-h, h, 0.0f),    foot + Point3(-h, -h, height), foot + Point3(h, -h, height),
                       foot + Point3(h, h, height),   foot + Point3(-h, h, height)};
  for (int i = 0; i < 4; ++i) AddQuad(faces, c[i], c[(i + 1) % 4], c[4 + (i + 1) % 4], c[4 + i], kCityMasonry);
  AddQuad(faces, c[4], c[5], c[6], c[7], kCityMasonry);
}

// The faces as the triangle soup a file's faces become, in the order `order` gives
// (as they come when it is empty).
TargetTriangles Soup(const std::vector<Face>& faces, const std::vector<size_t>& order = {}) {
  TargetTriangles t;
  for (size_t k = 0; k < faces.size(); ++k) {
    const Face& f = faces[order.empty() ? k : order[k]];
    for (const Point3& p : {f.a, f.b, f.c}) t.triangles.insert(t.triangles.end(), {p.x, p.y, p.z});
    t.materialIds.push_back(f.id);
  }
  return t;
}

// Whether a point shows in a picture of the default render size through the camera at
// the view: the host's camera looks along its -z axis with x level, and the field of
// view spans the picture's width.
bool InFrame(const CameraView& view, const Point3& p) {
  const wh::app::RenderOptions size;
  const Point3 forward = Normalize(view.target - view.eye);
  const Point3 right = Normalize(CrossProd(forward, Point3(0.0f, 0.0f, 1.0f)));
  const Point3 up = CrossProd(right, forward);
  const Point3 d = p - view.eye;
  const float depth = DotProd(d, forward);
  const float halfWidth = std::tan(0.5f * wh::app::kRenderCameraFov);
  const float halfHeight = halfWidth * static_cast<float>(size.height) / static_cast<float>(size.width);
  return depth > 0.0f && std::fabs(DotProd(d, right)) <= halfWidth * depth &&
         std::fabs(DotProd(d, up)) <= halfHeight * depth;
}

void ExpectSameView(const CameraView& got, const CameraView& want) {
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(got.eye[i], want.eye[i]) << "eye " << i;
    EXPECT_FLOAT_EQ(got.target[i], want.target[i]) << "target " << i;
  }
}

CameraView ViewOf(const std::vector<Face>& faces, const std::vector<size_t>& order = {}) {
  return DefaultCameraView(Soup(faces, order), nullptr);
}

// A statue garden: a lawn of 2 m tiles, 24 m wide and 64 m deep, with four statues on
// it, two near its north corners and two a third of the way in from its south edge,
// where a camera standing at that edge looking north sees them.
TEST(RenderCamera, FramesTheWholeLawnOfAStatueGardenInWhateverOrderItsTilesCome) {
  std::vector<Face> garden;
  AddGround(garden, 0.0f, 0.0f, 24.0f, 64.0f, 0.0f, 2.0f, kCityLawn);
  const size_t tiles = garden.size();
  const Point3 statues[] = {Point3(4.0f, 24.0f, 0.0f), Point3(20.0f, 24.0f, 0.0f), Point3(4.0f, 58.0f, 0.0f),
                            Point3(20.0f, 58.0f, 0.0f)};
  for (const Point3& s : statues) AddStatue(garden, s, 1.0f, 2.5f);

  std::vector<Face> oneQuad;
  AddGround(oneQuad, 0.0f, 0.0f, 24.0f, 64.0f, 0.0f, 0.0f, kCityLawn);
  const CameraView whole = ViewOf(oneQuad);

  // The tiles from the south-west, from the north-east, and spread out (every 7th in
  // turn); the statues after them.
  std::vector<size_t> fromSouthWest, fromNorthEast, spread;
  for (size_t k = 0; k < tiles; ++k) {
    fromSouthWest.push_back(k);
    fromNorthEast.push_back(tiles - 1 - k);
  }
  for (size_t start = 0; start < 7; ++start) {
    for (size_t k = start; k < tiles; k += 7) spread.push_back(k);
  }
  const struct {
    const char* name;
    std::vector<size_t> order;
  } cases[] = {{"from the south-west", fromSouthWest}, {"from the north-east", fromNorthEast}, {"spread", spread}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<size_t> order = c.order;
    for (size_t k = tiles; k < garden.size(); ++k) order.push_back(k);
    const CameraView view = ViewOf(garden, order);
    ExpectSameView(view, whole);
    for (const Point3& s : statues) {
      EXPECT_TRUE(InFrame(view, s + Point3(0.0f, 0.0f, 1.25f))) << "the statue at " << s.x << ", " << s.y;
    }
  }
}

// The lawn framed is the one of most area, whatever its faces; lawns that touch at a
// corner are one; lawns apart, or joined only by other faces, are not.
TEST(RenderCamera, FramesTheLargestOfSeveralLawns) {
  std::vector<Face> big;  // the view each case should give
  AddGround(big, 40.0f, 0.0f, 70.0f, 30.0f, 0.0f, 0.0f, kCityLawn);
  std::vector<Face> both;
  AddGround(both, 0.0f, 0.0f, 40.0f, 30.0f, 0.0f, 0.0f, kCityLawn);

  const struct {
    const char* name;
    std::vector<Face> faces;
    const std::vector<Face>* framed;
  } cases[] = {
      {"a small lawn in one quad before a large one in tiles",
       [] {
         std::vector<Face> f;
         AddGround(f, 0.0f, 0.0f, 16.0f, 16.0f, 0.0f, 0.0f, kCityLawn);
         AddGround(f, 40.0f, 0.0f, 70.0f, 30.0f, 0.0f, 2.0f, kCityLawn);
         return f;
       }(),
       &big},
      {"a small lawn of many tiles before a large one in one quad",
       [] {
         std::vector<Face> f;
         AddGround(f, 0.0f, 0.0f, 20.0f, 20.0f, 0.0f, 0.5f, kCityLawn);
         AddGround(f, 40.0f, 0.0f, 70.0f, 30.0f, 0.0f, 0.0f, kCityLawn);
         return f;
       }(),
       &big},
      {"lawns joined by pavement that shares their corners",
       [] {
         std::vector<Face> f;
         AddGround(f, 0.0f, 0.0f, 20.0f, 30.0f, 0.0f, 2.0f, kCityLawn);
         AddGround(f, 20.0f, 0.0f, 40.0f, 30.0f, 0.0f, 2.0f, kCityPavement);
         AddGround(f, 40.0f, 0.0f, 70.0f, 30.0f, 0.0f, 2.0f, kCityLawn);
         return f;
       }(),
       &big},
      {"lawns that share a corner, its position written a little apart",
       [] {
         std::vector<Face> f;
         AddGround(f, 0.0f, 0.0f, 40.0f, 12.0f, 0.0f, 4.0f, kCityLawn);
         AddGround(f, 40.0002f, 12.0f, 70.0f, 30.0f, 0.0f, 6.0f, kCityLawn);
         AddGround(f, 80.0f, 0.0f, 100.0f, 30.0f, 0.0f, 0.0f, kCityLawn);
         return f;
       }(),
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.framed) {
      ExpectSameView(ViewOf(c.faces), ViewOf(*c.framed));
      continue;
    }
    // The two joined lawns span x 0 to 70 and y 0 to 30.
    std::vector<Face> joined;
    AddGround(joined, 0.0f, 0.0f, 70.0f, 30.0f, 0.0f, 0.0f, kCityLawn);
    ExpectSameView(ViewOf(c.faces), ViewOf(joined));
  }
}

// A lawn of one quad is framed as it always was: from the middle of its south edge,
// 5 m up, looking north and a little up.
TEST(RenderCamera, FramesALawnOfOneQuadFromTheMiddleOfItsSouthEdge) {
  std::vector<Face> lawn;
  AddGround(lawn, 10.0f, -20.0f, 50.0f, 30.0f, 2.0f, 0.0f, kCityLawn);
  AddGround(lawn, -100.0f, -100.0f, 100.0f, 100.0f, 0.0f, 0.0f, kCityPavement);
  const CameraView view = ViewOf(lawn);
  ExpectSameView(view, {Point3(30.0f, -20.0f, 7.0f), Point3(30.0f, 80.0f, 7.0f + 100.0f * std::tan(0.09f))});
}

}  // namespace
