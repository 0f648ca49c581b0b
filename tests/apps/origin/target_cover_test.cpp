#include "apps/origin/target_cover.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using wh::app::TargetCover;

// A 40 x 40 m lawn about the origin, a 10 m wall on its north edge, and a lawn 200 m
// east: no point within 20 m of a triangle's bounds is far, and a point a cell or more
// beyond every one of them is.
TEST(TargetCover, TellsPointsFarFromEveryTriangleFromNearOnes) {
  const std::vector<float> soup = {
      -20, -20, 0, 20, -20, 0, 20, 20, 0,    // lawn
      -20, 20, 0, 20, 20, 0, 20, 20, 10,     // wall
      200, -5, 0, 210, -5, 0, 210, 5, 0,     // the other lawn
  };
  const TargetCover cover(soup, 20.0);
  struct Case {
    const char* what;
    std::array<double, 3> p;
    bool far;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"on the lawn", {0, 0, 0}, false},
      {"on the wall's top", {20, 20, 10}, false},
      {"19.9 m west of the lawn", {-39.9, 0, 0}, false},
      {"19.9 m above the wall", {0, 20, 29.9}, false},
      {"14 m off a corner both ways", {-34, -34, 0}, false},
      {"19.9 m west of the other lawn", {180.1, 0, 0}, false},
      {"20.1 m below everything", {0, 0, -20.1}, true},
      {"100 m between the lawns", {110, 0, 0}, true},
      {"100 m south", {0, -120, 0}, true},
      {"4.5 km west", {-4493, 0, 0}, true},
      {"not a number", {nan, 0, 0}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(cover.Far(c.p), c.far) << c.what;

  // No triangles: every point is far.
  EXPECT_TRUE(TargetCover({}, 20.0).Far({0, 0, 0}));
}

// Targets 32 km across get cells wider than the reach: a point within the reach of a
// triangle the size of the targets, and of a small one at their far corner, is near
// whatever the cell; one a few cells beyond them is far.
TEST(TargetCover, HoldsWideTargetsInItsCells) {
  const std::vector<float> soup = {
      -16384, -16384, 0, 16384, -16384, 0, 16384, 16384, 0,
      16383, 16383, 0, 16384, 16383, 0, 16384, 16384, 1,
  };
  const TargetCover cover(soup, 20.0);
  EXPECT_FALSE(cover.Far({-16384, 16384, 0}));  // within the big triangle's bounds
  EXPECT_FALSE(cover.Far({16403, 16403, 0}));
  EXPECT_FALSE(cover.Far({-16403, -16384, 20}));
  EXPECT_TRUE(cover.Far({16600, 16600, 0}));
  EXPECT_TRUE(cover.Far({0, -16600, 0}));
}

}  // namespace
