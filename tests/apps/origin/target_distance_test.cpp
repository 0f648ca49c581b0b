#include "apps/origin/target_distance.h"

#include "tests/growth/bvh/bvh_test_soups.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using wh::app::TargetDistance;

// A lawn (a right triangle with its long side on x + y = 40), a sliver 0.02 m wide
// along the diagonal of a 100 m box, and two triangles without area: three corners in
// a row and three at one point. Within 1 m of a triangle goes by the true distance:
// inside a triangle's bounds is not near it.
TEST(TargetDistance, TellsPointsWithinTheReachOfATriangleByTheTrueDistance) {
  const std::vector<float> soup = {
      0,   0,  0, 40,  0,    0, 0,   40, 0,  // the lawn
      100, 0,  0, 200, 100,  0, 200, 100.02f, 0,  // the sliver
      300, 0,  0, 310, 0,    0, 305, 0,  0,  // a row
      400, 0,  0, 400, 0,    0, 400, 0,  0,  // a point
  };
  const TargetDistance distance(soup, 1.0);
  struct Case {
    const char* what;
    std::array<double, 3> p;
    bool within;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"on the lawn", {10, 10, 0}, true},
      {"0.9 m above it", {10, 10, 0.9}, true},
      {"1.1 m below it", {10, 10, -1.1}, false},
      {"0.85 m past its long side", {20.6, 20.6, 0}, true},
      {"1.41 m past it, inside its bounds", {21, 21, 0}, false},
      {"0.85 m past a corner", {-0.6, -0.6, 0}, true},
      {"1.13 m past it", {-0.8, -0.8, 0}, false},
      {"on the sliver", {150, 50, 0.5}, true},
      {"amid the sliver's bounds, 21 m from it", {150, 20, 0}, false},
      {"beside the row", {305, 0.9, 0}, true},
      {"farther beside it", {305, 1.1, 0}, false},
      {"1 m past its end", {311, 0, 0}, true},
      {"1.1 m past its end", {311.1, 0, 0}, false},
      {"0.99 m above the point", {400, 0, 0.99}, true},
      {"1.01 m above it", {400, 0, 1.01}, false},
      {"not a number", {nan, 10, 0}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(distance.Within(c.p), c.within) << c.what;
  EXPECT_EQ(distance.Low(), (std::array<double, 3>{0, 0, 0}));
  EXPECT_EQ(distance.High(), (std::array<double, 3>{400, 100.02f, 0}));

  // No triangles: nothing is within reach, and the bounds are empty.
  const TargetDistance none({}, 1.0);
  EXPECT_FALSE(none.Within({0, 0, 0}));
  EXPECT_GT(none.Low()[0], none.High()[0]);
}

// The walk of the hierarchy answers as a scan of every triangle does, over a soup
// whose tree branches many levels deep (a chain of outliers, as deep as a tree gets).
TEST(TargetDistance, AnswersAsAScanOfEveryTriangle) {
  std::vector<float> soup = whbvh::testing::RandomSoup(5000, 7);
  whbvh::testing::AddOutlierChain(soup, 60, 50.0f, 200.0f);
  const double reach = 3.0;
  const TargetDistance distance(soup, reach);
  wh::Xorshift32Rng rng{99};
  std::size_t within = 0, disagree = 0;
  for (int i = 0; i < 2000; ++i) {
    const std::array<double, 3> p = {rng.Next01() * 110.0 - 5.0, rng.Next01() * 110.0 - 5.0,
                                     rng.Next01() * 110.0 - 5.0};
    bool scan = false;
    for (std::size_t t = 0; t + 9 <= soup.size() && !scan; t += 9)
      scan = wh::app::TriangleDistance2(p, &soup[t], &soup[t + 3], &soup[t + 6]) <= reach * reach;
    within += scan;
    disagree += distance.Within(p) != scan;
  }
  EXPECT_EQ(disagree, 0u);
  EXPECT_GT(within, 200u);
  EXPECT_LT(within, 1800u);
  // Every corner of the chain is met, however deep it lies.
  for (std::size_t t = 9 * 5000; t + 9 <= soup.size(); t += 9)
    EXPECT_TRUE(distance.Within({soup[t], soup[t + 1], soup[t + 2]})) << t;
}

}  // namespace
