#include "apps/origin/paint_placement.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace {

using wh::app::LocalOrigin;
using wh::app::PaintOrigin;
using wh::app::PaintPlacement;
using wh::app::PaintTargets;
using P3 = std::array<float, 3>;

// A 40 m lawn from (x, y) to (x + 40, y + 40) at height 0 with a 10 m wall along its
// north edge, in units of `unit` m, appended to soup.
void LawnAndWall(std::vector<float>& soup, float x, float y, float unit = 1.0f) {
  const float l = x, r = x + 40, s = y, n = y + 40;
  for (const float v : {l, s, 0.f, r, s, 0.f, r, n, 0.f, l, s, 0.f, r, n, 0.f, l, n, 0.f,     // lawn
                        l, n, 0.f, r, n, 0.f, r, n, 10.f, l, n, 0.f, r, n, 10.f, l, n, 10.f})  // wall
    soup.push_back(v * unit);
}

// A 1 m tile centred on (x, y).
void Tile(std::vector<float>& soup, float x, float y) {
  soup.insert(soup.end(), {x - 0.5f, y - 0.5f, 0, x + 0.5f, y - 0.5f, 0, x, y + 0.5f, 0});
}

PaintedItem Plant(const P3& p) {
  PaintedItem item;
  for (int k = 0; k < 3; ++k) item.position[k] = p[static_cast<std::size_t>(k)];
  return item;
}

PaintedItem Vine(std::initializer_list<P3> points) {
  PaintedItem item;
  item.isStroke = 1;
  for (const P3& p : points) {
    item.points.emplace_back();
    for (int k = 0; k < 3; ++k) item.points.back().position[k] = p[static_cast<std::size_t>(k)];
  }
  return item;
}

PaintOrigin Said(double x, double y, double z) {
  PaintOrigin file;
  file.said = true;
  file.metres = {x, y, z};
  return file;
}

LocalOrigin Centre(double x, double y, double z) {
  LocalOrigin run;
  run.offset = {x, y, z};
  return run;
}

// An item stands on the targets within 1 m of a triangle, by the true distance, or on
// the paint's ground plane (but for float steps) within 20 m of their bounds in plan.
TEST(PaintPlacement, AnItemStandsOnATriangleOrTheGroundPlaneNearTheTargets) {
  for (const float unit : {1.0f, 100.0f}) {
    SCOPED_TRACE(unit);
    std::vector<float> soup;
    LawnAndWall(soup, 0, 0, unit);
    const PaintTargets targets(soup, unit);
    struct Case {
      const char* what;
      std::array<double, 3> p;  // metres
      double ground;
      bool on;
    };
    const Case cases[] = {
        {"on the lawn", {20, 20, 0}, 0, true},
        {"0.9 m before the wall", {20, 39.1, 5}, 0, true},
        {"1.1 m before it", {20, 38.9, 5}, 0, false},
        {"5 m above the lawn", {20, 20, 5}, 0, false},
        {"on the ground plane 19 m west of the lawn", {-19, 20, 0}, 0, true},
        {"on it 14 m off a corner both ways", {-14, -14, 0}, 0, true},
        {"on it 21 m west", {-21, 20, 0}, 0, false},
        {"0.5 m above it, 19 m west", {-19, 20, 0.5}, 0, false},
        {"on it lowered to -3 m, 10 m west", {-10, 20, -3}, -3, true},
        {"at 0 m, 10 m west, the plane at -3 m", {-10, 20, 0}, -3, false},
        {"0.9 mm above the plane", {-10, 20, 0.0009}, 0, true},
        {"1.1 mm above it", {-10, 20, 0.0011}, 0, false},
    };
    for (const Case& c : cases) {
      const std::array<double, 3> p = {c.p[0] * unit, c.p[1] * unit, c.p[2] * unit};
      EXPECT_EQ(targets.Hold(p, c.ground * unit), c.on) << c.what;
    }
  }
  // A float step above a plane 16 km up, where the steps are 2 mm.
  std::vector<float> soup;
  LawnAndWall(soup, 0, 0);
  const PaintTargets targets(soup, 1.0f);
  EXPECT_TRUE(targets.Hold({-10, 20, std::nextafter(16000.0f, 17000.0f)}, 16000.0));
  EXPECT_FALSE(targets.Hold({-10, 20, 16000.01}, 16000.0));
}

// Every anchor counts: a vine with one point in the air lands off the targets. The
// ground plane moves with the items.
TEST(PaintPlacement, AnItemLandsOffTheTargetsWhenAnyOfItsAnchorsDoes) {
  std::vector<float> soup;
  LawnAndWall(soup, 0, 0);
  const PaintTargets targets(soup, 1.0f);
  const std::vector<PaintedItem> items = {
      Plant({20, 20, 0}),
      Vine({{20, 40, 1}, {20, 40, 5}, {20, 40, 9}}),
      Vine({{20, 40, 1}, {20, 30, 5}, {20, 40, 9}}),  // its middle point in the air
      Plant({-10, 20, -3}),                           // on a ground plane at -3 m
  };
  EXPECT_EQ(wh::app::CountOffTargets(items, -3.0, {}, targets), 1u);
  EXPECT_EQ(wh::app::CountOffTargets(items, 0.0, {}, targets), 2u);
  // Moved up 100 m, the plane with them: the plant on the plane still stands on it;
  // moved 40 m west, it lies beyond the 20 m.
  EXPECT_EQ(wh::app::CountOffTargets(items, -3.0, {0, 0, 100}, targets), 3u);
  EXPECT_EQ(wh::app::CountOffTargets(items, -3.0, {-40, 0, 0}, targets), 4u);
  // Counted in chunks on the worker pool: the same count.
  std::vector<PaintedItem> many;
  for (int i = 0; i < 2500; ++i) many.insert(many.end(), items.begin(), items.end());
  EXPECT_EQ(wh::app::CountOffTargets(many, 0.0, {}, targets), 5000u);
}

// Where a file's items land: about the centre it says; a file that says none about
// (0, 0, 0), unless that puts items off the targets and the run's centre puts every one
// on them.
TEST(PaintPlacement, AFileIsReadAboutItsCentreOrWhereItAloneFits) {
  // Painted over the lawn and wall about the run's centre: a plant on the lawn, one
  // beyond it on the ground plane and a vine up the wall.
  const std::vector<PaintedItem> painted = {Plant({10, 10, 0}), Plant({-15, 10, 0}),
                                            Vine({{20, 40, 2}, {20, 40, 9}})};
  const std::vector<PaintedItem> plants(painted.begin(), painted.begin() + 2);
  // The targets about the run's centre: the lawn and wall alone;
  std::vector<float> alone;
  LawnAndWall(alone, 0, 0);
  // with a bare 40 m lawn 6,000 m south-west, at the targets file's origin;
  std::vector<float> withLawn = alone;
  withLawn.insert(withLawn.end(), {-6020, -6020, 0, -5980, -6020, 0, -5980, -5980, 0, -6020, -6020, 0, -5980, -5980,
                                   0, -6020, -5980, 0});
  // with tiles 4,400 m to either side;
  std::vector<float> withTiles = alone;
  Tile(withTiles, -4400, 20);
  Tile(withTiles, 4440, 20);
  // the lawn bare, with those tiles.
  std::vector<float> bare(withTiles.begin(), withTiles.begin() + 18);
  bare.insert(bare.end(), withTiles.begin() + 36, withTiles.end());
  const PaintTargets targetsAlone(alone, 1.0f), targetsWithLawn(withLawn, 1.0f), targetsWithTiles(withTiles, 1.0f),
      targetsBare(bare, 1.0f);

  struct Case {
    const char* what;
    const std::vector<PaintedItem>* items;
    PaintOrigin file;
    LocalOrigin run;
    const PaintTargets* targets;
    std::array<double, 3> shift;
    std::size_t off;
    bool aboutRunCentre;
    std::size_t offAboutFileOrigin;
    std::optional<std::size_t> offAboutRunCentre;
  };
  const Case cases[] = {
      {"said, over the targets it was painted on", &painted, Said(1e7, 1e7, 0), Centre(1e7, 1e7, 0), &targetsAlone,
       {0, 0, 0}, 0, false, 0, {}},
      {"said, over the same targets 5 km east", &painted, Said(1e7, 1e7, 0), Centre(1e7 + 5000, 1e7, 0),
       &targetsAlone, {-5000, 0, 0}, 3, false, 0, {}},
      {"none said, over targets that did not move", &painted, PaintOrigin{}, Centre(0, 0, 0), &targetsAlone,
       {0, 0, 0}, 0, false, 0, {}},
      // As the previous build saved far targets' paint: about their centre. About
      // (0, 0, 0) the plants land on the bare lawn and the ground plane beside it, the
      // vine in the air above them.
      {"none said, the previous build's over its own targets", &painted, PaintOrigin{}, Centre(6000, 6000, 0),
       &targetsWithLawn, {0, 0, 0}, 0, true, 1, 0},
      {"none said, on the targets about (0, 0, 0) and their centre alike", &plants, PaintOrigin{},
       Centre(6000, 6000, 0), &targetsWithLawn, {-6000, -6000, 0}, 0, false, 0, {}},
      // Saved by this build near the origin, over targets that have moved 4.5 km east:
      // about (0, 0, 0) every item lands far from them.
      {"none said, saved near the origin, over moved targets", &painted, PaintOrigin{}, Centre(4500, 0, 0),
       &targetsWithTiles, {0, 0, 0}, 0, true, 3, 0},
      {"none said, on neither", &painted, PaintOrigin{}, Centre(4500, 0, 0), &targetsBare, {-4500, 0, 0}, 3, false, 3,
       1},
  };
  for (const Case& c : cases) {
    const PaintPlacement placed = wh::app::PlacePaint(*c.items, 0.0, c.file, c.run, 1.0f, *c.targets);
    EXPECT_EQ(placed.shift, c.shift) << c.what;
    EXPECT_EQ(placed.off, c.off) << c.what;
    EXPECT_EQ(placed.aboutRunCentre, c.aboutRunCentre) << c.what;
    EXPECT_EQ(placed.offAboutFileOrigin, c.offAboutFileOrigin) << c.what;
    EXPECT_EQ(placed.offAboutRunCentre, c.offAboutRunCentre) << c.what;
  }
}

// Items that would land farther than single precision holds about the run's centre
// (16,384 m along an axis) are refused, saying how many, where the farthest would lie,
// about which centre the file was read and what to do.
TEST(PaintPlacement, ItemsBeyondWhatAFloatHoldsAboutTheRunsCentreAreRefused) {
  const std::vector<PaintedItem> items = {Plant({0, 0, 0}), Plant({16384, -16384, 0}),
                                          Vine({{0, 0, 0}, {0, 0, 16384.5f}}), Plant({-16385, 0, 0})};
  const std::vector<PaintedItem> within(items.begin(), items.begin() + 2);
  const std::string beyond = " m from the targets' centre (10000000, 10000000, 0) along an axis, the farthest at ";
  const std::string reach = ": beyond 16,384 m of it a float's steps pass a millimetre, and plants lose their "
                            "triangles to them; load the file over the targets it was painted on";
  struct Case {
    const char* what;
    const std::vector<PaintedItem>* items;
    PaintOrigin file;
    std::array<double, 3> shift;
    std::string error;  // empty: not refused
  };
  const Case cases[] = {
      {"within, to the metre", &within, Said(1e7, 1e7, 0), {}, ""},
      {"within, none said", &within, PaintOrigin{}, {}, ""},
      {"beyond", &items, Said(1e7 + 3, 1e7, 0), {},
       "it says it was painted about (10000003, 10000000, 0), and there 2 of its 4 painted items lie farther than "
       "16,384" + beyond + "(9983615, 10000000, 0)" + reach},
      {"moved beyond", &within, PaintOrigin{}, {0, 20000, 0},
       "read about (0, 0, 0), as it does not say the centre it was painted about, 1 of its 2 painted items lies "
       "farther than 16,384" + beyond + "(10000000, 10020000, 0)" + reach},
  };
  for (const Case& c : cases) {
    PaintPlacement placed;
    placed.shift = c.shift;
    std::string error;
    EXPECT_EQ(wh::app::CheckPaintReach(*c.items, placed, c.file, Centre(1e7, 1e7, 0), 1.0f, error), c.error.empty())
        << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
  // In centimetres, the same positions lie within.
  PaintPlacement placed;
  std::string error;
  EXPECT_TRUE(wh::app::CheckPaintReach(items, placed, PaintOrigin{}, Centre(0, 0, 0), 100.0f, error)) << error;
}

// What the `loaded` line says: how many items lie off the targets and about which
// centre they were read, or that a file that says none was read about the run's; the
// words fit the file, whoever saved it, and nothing is said when every item stands.
TEST(PaintPlacement, TheReportSaysWhereItemsLandedOffTheTargetsOrWhyAboutTheRunsCentre) {
  const std::string off = " off the targets (more than 1 m from every target triangle, and off the ground plane "
                          "within 20 m of them)";
  const std::string unsaid = "the file does not say the centre it was painted about";
  const std::string load = ". Load it over the targets it was painted on";
  PaintPlacement on, offSaid, offUnsaid, offBoth, aboutCentre, one;
  offSaid.off = 565;
  offUnsaid.off = offUnsaid.offAboutFileOrigin = 565;
  offBoth = offUnsaid;
  offBoth.offAboutRunCentre = 1;
  aboutCentre.aboutRunCentre = true;
  aboutCentre.offAboutFileOrigin = 1;
  aboutCentre.offAboutRunCentre = 0;
  one.off = one.offAboutFileOrigin = 1;
  struct Case {
    const char* what;
    PaintPlacement placed;
    PaintOrigin file;
    LocalOrigin run;
    std::string says;
  };
  const Case cases[] = {
      {"on, said", on, Said(1e7, 1e7, 0), Centre(1e7, 1e7, 0), ""},
      {"on, unsaid", on, PaintOrigin{}, Centre(0, 0, 0), ""},
      {"off, said", offSaid, Said(1e7, 1e7, 0), Centre(1e7 + 5000, 1e7, 0),
       "565 of them lie" + off + "; the file says it was painted about (10000000, 10000000, 0)" + load},
      {"off, unsaid, about a centre that did not move", one, PaintOrigin{}, Centre(0, 0, 0),
       "1 of them lies" + off + ", read about (0, 0, 0): " + unsaid + load},
      {"off, unsaid, and off about the run's centre too", offBoth, PaintOrigin{}, Centre(4500, 0, 0),
       "565 of them lie" + off + ", read about (0, 0, 0), and 1 would about the targets' centre (4500, 0, 0): " +
           unsaid + load},
      {"read about the run's centre", aboutCentre, PaintOrigin{}, Centre(6005, 6005, 0),
       "read about the targets' centre (6005, 6005, 0), where every one stands on the targets and about (0, 0, 0) 1 "
       "of 565 would not: " + unsaid + "; --save-paint writes it again with its centre"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(wh::app::PlacementNote(565, c.placed, c.file, c.run, 1.0f), c.says) << c.what;
}

}  // namespace
