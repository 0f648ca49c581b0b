// The environment-map bake and analysis: levels, statistics, the sun, the
// harmonics, the one-entry cache and the bake's threads.
#include "renderer/environment/env_shade_context.h"
#include "renderer/environment/environment.h"
#include "common/fork_join_test_control.h"
#include "tests/renderer/materials/material_fixtures.h"

#include <cmath>
#include <numbers>

namespace {

namespace tc = whtest::tc;
using tc::LambdaMap;

// Float pi for LevelDirection.
constexpr float kPi = std::numbers::pi_v<float>;

// Directions of the 256 x 128 analysis level, as the analysis takes them.
Point3 LevelDirection(int row, int col) {
  // The row sets the polar angle, from just above 0 to just below pi, and the column sets the
  // azimuth, from just above -pi to just below pi. Row 0 gives a = pi/256, so z = cos(pi/256),
  // about 0.99992.
  const float a = (static_cast<float>(row) + 0.5f) / 128.0f * kPi;
  const float b = ((static_cast<float>(col) + 0.5f) / 256.0f - 0.5f) * 2.0f * kPi;
  return Point3(std::cos(b) * std::sin(a), std::sin(b) * std::sin(a), std::cos(a));
}

// Solid angle of one texel in the row: the sine of its polar angle times the azimuth step 2pi/256
// times the polar step pi/128. Summed over all 128 x 256 texels it comes close to 4pi.
double LevelWeight(int row) {
  return std::sin((row + 0.5) / 128.0 * std::numbers::pi) * (2.0 * std::numbers::pi / 256) *
         (std::numbers::pi / 128);
}

// A map that is one grey everywhere but on one texel of the analysis level.
LambdaMap* SpotMap(float grey, int spotRow, int spotCol, float spot) {
  // The bake's texture coordinates are (u, 1 - v): rows of level 0 are v * 1024.
  return new LambdaMap([=](ShadeContext&, const Point3& p) {
    // Level 0 is 2048 x 1024 and the analysis level is 8 times smaller each way, so dividing a
    // level-0 texel index by 8 gives the analysis texel. For example, v = 0.5 gives level-0 row
    // 512 and analysis row 64.
    const int row = static_cast<int>((1.0f - p.y) * 1024.0f) / 8;
    const int col = static_cast<int>(p.x * 2048.0f) / 8;
    const float c = row == spotRow && col == spotCol ? spot : grey;
    return AColor(c, c, c, 1.0f);
  });
}

class EnvironmentTest : public whtest::RendererMaterialsTest {
protected:
  // Takes ownership of the map and sets it as the scene's environment.
  void Use(Texmap* map) {
    map_.reset(map);
    GetCOREInterface()->SetEnvironmentMap(map);
  }
  // The host drops the map before the base teardown and before the map is deleted, so nothing is
  // left pointing at a freed map.
  void TearDown() override {
    GetCOREInterface()->SetEnvironmentMap(nullptr);
    RendererMaterialsTest::TearDown();
    map_.reset();
  }

  struct Deleter {
    void operator()(Texmap* m) const { m->DeleteThis(); }
  };
  std::unique_ptr<Texmap, Deleter> map_;
};

TEST_F(EnvironmentTest, ConstantGreyHasNoSunAndEqualHarmonics) {
  Use(whtest::ConstantMap(AColor(0.5f, 0.5f, 0.5f, 1.0f)));
  const auto image = AnalyseEnvironment(0);
  ASSERT_TRUE(image);
  // Each level is 8 times smaller per side than the one before (2048 x 1024, 256 x 128, 32 x 16),
  // with three floats per texel.
  EXPECT_EQ(image->width0, 2048);
  EXPECT_EQ(image->height0, 1024);
  EXPECT_EQ(image->width1, 256);
  EXPECT_EQ(image->height1, 128);
  EXPECT_EQ(image->width2, 32);
  EXPECT_EQ(image->height2, 16);
  EXPECT_EQ(image->level0.size(), 2048u * 1024 * 3);
  EXPECT_EQ(image->level1.size(), 256u * 128 * 3);
  EXPECT_EQ(image->level2.size(), 32u * 16 * 3);
  // Index 100 is channel 1 of texel 33 of the smallest level.
  EXPECT_FLOAT_EQ(image->level2[100], 0.5f);

  // With no sun found, sunDir holds the direction of analysis texel (0, 0).
  EXPECT_EQ(image->sunFound, 0);
  const Point3 first = LevelDirection(0, 0);
  EXPECT_NEAR(image->sunDir[0], first.x, 1e-6f);
  EXPECT_NEAR(image->sunDir[1], first.y, 1e-6f);
  EXPECT_NEAR(image->sunDir[2], first.z, 1e-6f);
  // Without a sun, both harmonic sets agree in all 27 values.
  for (int i = 0; i < 27; ++i) EXPECT_EQ(image->shFull[i], image->shNoSun[i]) << i;
  for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(image->shFull[ch], 3.545f * 0.5f, 0.002f);
  EXPECT_GT(image->generation, 0u);
  const auto lines = tc::DebugOutput();
  ASSERT_EQ(lines.size(), 1u);
  // rfind at position 0 is a prefix test on the single log line.
  EXPECT_EQ(lines[0].rfind(L"OstluneRender env: mean 0.5000 best 0.50 sun 0 dir (", 0), 0u) << lines[0];
}

TEST_F(EnvironmentTest, ABlackMapGivesNothingAndLeavesTheCacheEmpty) {
  auto* black = whtest::ConstantMap(AColor(0.0f, 0.0f, 0.0f, 1.0f));
  Use(black);
  EXPECT_EQ(AnalyseEnvironment(0), nullptr);
  // A black map gives no image and leaves both cache fields empty.
  EXPECT_EQ(EnvCache.image, nullptr);
  EXPECT_EQ(EnvCache.texmap, nullptr);
  const long long once = black->EvalCalls();
  EXPECT_EQ(AnalyseEnvironment(0), nullptr);
  // Nothing was cached, so the second call repeats the whole bake and doubles the evaluations.
  EXPECT_EQ(black->EvalCalls(), 2 * once);  // baked again

  // Negative and broken colours bake as 0 too.
  black->SetEval([](ShadeContext&, const Point3&) { return AColor(-1.0f, NAN, -INFINITY, 1.0f); });
  EXPECT_EQ(AnalyseEnvironment(0), nullptr);
}

TEST_F(EnvironmentTest, NoMapNoSwitchNoCoreInterfaceGiveNothing) {
  EXPECT_EQ(AnalyseEnvironment(0), nullptr);
  Use(whtest::ConstantMap(AColor(1.0f, 1.0f, 1.0f, 1.0f)));
  GetCOREInterface()->SetUseEnvironmentMap(FALSE);
  EXPECT_EQ(AnalyseEnvironment(0), nullptr);
  GetCOREInterface()->SetUseEnvironmentMap(TRUE);
  tc::SetCoreInterfacePresent(false);
  EXPECT_EQ(AnalyseEnvironment(0), nullptr);
  tc::SetCoreInterfacePresent(true);
  EXPECT_NE(AnalyseEnvironment(0), nullptr);
}

TEST_F(EnvironmentTest, TheCacheHoldsWhileTheColoursAndTheValidityHold) {
  auto* map = whtest::ConstantMap(AColor(0.2f, 0.3f, 0.4f, 1.0f));
  Use(map);
  const auto first = AnalyseEnvironment(0);
  ASSERT_TRUE(first);
  const long long bake = map->EvalCalls();
  // Another time inside the validity (forever): the fingerprint's 96 evaluations only.
  EXPECT_EQ(AnalyseEnvironment(4800), first);
  EXPECT_EQ(map->EvalCalls(), bake + 96);

  // A colour edit behind the same pointer: a new fingerprint, a new bake and generation.
  const uint64_t fingerprint = EnvFingerprint(map, 0);
  map->SetEval([](ShadeContext&, const Point3&) { return AColor(0.2f, 0.3f, 0.5f, 1.0f); });
  EXPECT_NE(EnvFingerprint(map, 0), fingerprint);
  const auto edited = AnalyseEnvironment(0);
  ASSERT_TRUE(edited);
  EXPECT_NE(edited, first);
  // Each new bake raises the generation, and EnvironmentGeneration reports the latest one.
  EXPECT_GT(edited->generation, first->generation);
  EXPECT_EQ(EnvironmentGeneration(), edited->generation);

  // Scene resets empty the cache.
  ClearAllCaches();
  EXPECT_EQ(EnvCache.image, nullptr);

  // Valid only at its time: the same time hits, another bakes again.
  map->SetValidity(Interval(0, 0));
  const auto instant = AnalyseEnvironment(0);
  ASSERT_TRUE(instant);
  EXPECT_EQ(AnalyseEnvironment(0), instant);
  EXPECT_NE(AnalyseEnvironment(160), instant);
}

TEST_F(EnvironmentTest, ABrightTexelIsExtractedAsTheSun) {
  const int row = 40, col = 70;
  const float spot = 100.0f;
  Use(SpotMap(1.0f, row, col, spot));
  const auto image = AnalyseEnvironment(0);
  ASSERT_TRUE(image);
  double total = 0.0;
  // Total weight of an all-ones map: each row's texel weight times its 256 columns.
  for (int i = 0; i < 128; ++i) total += LevelWeight(i) * 256;
  const double w = LevelWeight(row);
  // Weighted mean luminance. The one spot adds w x (100 - 1) on top of the grey of 1 everywhere.
  const double mean = (total + w * (spot - 1.0)) / total;
  EXPECT_EQ(image->sunFound, 1);
  const Point3 dir = LevelDirection(row, col);
  EXPECT_NEAR(image->sunDir[0], dir.x, 1e-5f);
  EXPECT_NEAR(image->sunDir[1], dir.y, 1e-5f);
  EXPECT_NEAR(image->sunDir[2], dir.z, 1e-5f);
  // The texel keeps luminance 8 mean; the rest of it is the sun's energy.
  const double removed = (spot - 8.0 * mean) * w;
  for (int ch = 0; ch < 3; ++ch) {
    EXPECT_NEAR(image->sunColour[ch], removed, removed * 1e-4);
    // The removed energy appears in each channel's first harmonic, scaled by 0.282095.
    EXPECT_NEAR(image->shFull[ch] - image->shNoSun[ch], 0.282095 * removed, removed * 1e-3);
  }
  const auto lines = tc::DebugOutput();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(L" sun 1 "), std::wstring::npos);
}

TEST_F(EnvironmentTest, OneThreadAndSixteenBakeTheSameImage) {
  // The map depends on both the view direction and the texture coordinates, so any row bake out of
  // place would change the image. All comparisons are exact.
  Use(new LambdaMap([](ShadeContext& sc, const Point3& p) {
    const Point3 d = sc.V();
    return AColor(0.5f + 0.5f * d.z, std::fabs(std::sin(40.0f * p.x)), p.y * p.y, 1.0f);
  }));
  const auto one = AnalyseEnvironment(0, 1);
  ASSERT_TRUE(one);
  // Clearing the cache between runs makes each run bake rather than reuse the last image.
  ClearAllCaches();
  const auto sixteen = AnalyseEnvironment(0, 16);
  ASSERT_TRUE(sixteen);
  ClearAllCaches();
  // Workers that cannot start leave their rows to the calling thread.
  wh::testcontrol::SetFailThreadStarts(true);
  const auto refused = AnalyseEnvironment(0, 16);
  wh::testcontrol::SetFailThreadStarts(false);
  ASSERT_TRUE(refused);
  for (const auto& other : {sixteen, refused}) {
    EXPECT_EQ(other->level0, one->level0);
    EXPECT_EQ(other->level1, one->level1);
    EXPECT_EQ(other->level2, one->level2);
    for (int i = 0; i < 27; ++i) EXPECT_EQ(other->shFull[i], one->shFull[i]);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(other->sunDir[i], one->sunDir[i]);
  }
}

TEST(EnvironmentLevels, DownsampleAveragesWholeBlocks) {
  // 17 x 9 gives 2 x 1; each texel the mean of its 8 x 8 block.
  std::vector<float> src(17 * 9 * 3);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 17; ++x) src[static_cast<size_t>((y * 17 + x) * 3)] = static_cast<float>(x < 8 ? 1 : 3);
  std::vector<float> dst;
  int w = 0, h = 0;
  DownsampleBox8(src, 17, 9, dst, w, h);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(h, 1);
  ASSERT_EQ(dst.size(), 6u);
  EXPECT_EQ(dst[0], 1.0f);
  EXPECT_EQ(dst[3], 3.0f);
  EXPECT_EQ(dst[1], 0.0f);
}

TEST(EnvironmentLevels, BlurWrapsInXAndClampsInY) {
  // One row: [3 0 0 0] wraps around through the last texel.
  std::vector<float> row = {3, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // The expected values match two passes of a 3-texel box. On the wrapping row the first pass
  // gives 1, 1, 0, 1 and the second gives 1, 2/3, 2/3, 2/3.
  BlurWrapClamp(row, 4, 1, 1);
  const float across[4] = {1.0f, 2.0f / 3.0f, 2.0f / 3.0f, 2.0f / 3.0f};
  for (int x = 0; x < 4; ++x) EXPECT_NEAR(row[static_cast<size_t>(x * 3)], across[x], 1e-6f) << x;
  // One column: [3 0 0 0] from the top; the top row repeats past the edge.
  std::vector<float> column = {3, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // On the column, clamping repeats the edge. The first pass gives (3+3+0)/3 = 2, then 1, 0, 0,
  // and the second gives (2+2+1)/3 = 5/3, then 1, 1/3, 0.
  BlurWrapClamp(column, 1, 4, 1);
  const float down[4] = {5.0f / 3.0f, 1.0f, 1.0f / 3.0f, 0.0f};
  for (int y = 0; y < 4; ++y) EXPECT_NEAR(column[static_cast<size_t>(y * 3)], down[y], 1e-6f) << y;
}

TEST(EnvShadeContext, AnswersForItsDirection) {
  // The steps are one texel of the 2048 x 1024 level.
  EnvSC sc(480, 1.0f / 2048, 1.0f / 1024);
  sc.Set(Point3(0.0f, 1.0f, 0.0f), 0.25f, 0.75f);
  EXPECT_EQ(sc.CurTime(), 480);
  EXPECT_EQ(sc.V(), Point3(0.0f, 1.0f, 0.0f));
  EXPECT_EQ(sc.ReflectVector(), Point3(0.0f, 1.0f, 0.0f));
  EXPECT_EQ(sc.Normal(), Point3(0.0f, -1.0f, 0.0f));
  // P lies 1000 along the direction and the normal points back toward the centre. DP.z scales the
  // u step by that distance: 1000/2048.
  EXPECT_EQ(sc.P(), Point3(0.0f, 1000.0f, 0.0f));
  EXPECT_FLOAT_EQ(sc.DP().z, 1000.0f / 2048);
  EXPECT_EQ(sc.UVW(3), Point3(0.25f, 0.75f, 0.0f));
  EXPECT_EQ(sc.DUVW(1), Point3(1.0f / 2048, 1.0f / 1024, 0.0f));
  EXPECT_EQ(sc.ObjectBox().pmin, Point3(-1000.0f, -1000.0f, -1000.0f));
  EXPECT_EQ(sc.PointTo(Point3(1.0f, 2.0f, 3.0f), REF_OBJECT), Point3(1.0f, 2.0f, 3.0f));
  Color bg(1, 1, 1), transparency(1, 1, 1);
  sc.GetBGColor(bg, transparency);
  // The background is black with zero transparency.
  EXPECT_EQ(bg.r, 0.0f);
  EXPECT_EQ(transparency.r, 0.0f);
  EXPECT_FALSE(sc.InMtlEditor());
  EXPECT_EQ(sc.Light(0), nullptr);
  // SetView replaces the view direction.
  sc.SetView(Point3(1.0f, 0.0f, 0.0f));
  EXPECT_EQ(sc.V(), Point3(1.0f, 0.0f, 0.0f));
}

}  // namespace
