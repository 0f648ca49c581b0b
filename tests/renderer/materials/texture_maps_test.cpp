// Texture maps as GPU data: bitmap images, baked maps and density maps with
// their caches, which maps need corner evaluation, and the two contexts maps
// are evaluated in.
#include "renderer/materials/shade_contexts.h"
#include "renderer/materials/texture_maps.h"
#include "tests/platform/png/write_png.h"
#include "tests/renderer/materials/material_fixtures.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>

namespace {

namespace tc = whtest::tc;
using tc::LambdaCoords;
using tc::LambdaMap;

class TextureMapsTest : public whtest::RendererMaterialsTest {};

// Texels pack red in the low byte and alpha in the high byte. For example, 0x803C3228 unpacks to
// red 40, green 50, blue 60, alpha 128.
uint32_t Byte(uint32_t texel, int channel) { return (texel >> (8 * channel)) & 0xFFu; }

// The cases show each side reduced by the same power of two until both fit in 2048. 4096 x 1024
// halves to 2048 x 512. 1 x 5000 quarters to 1 x 1250, since one halving still leaves 2500. An
// empty image yields index -1 and adds no texture.
TEST_F(TextureMapsTest, BitmapsAreReducedByPowersOfTwo) {
  const struct {
    int w, h;
    int outW, outH;
  } cases[] = {{4096, 1024, 2048, 512}, {4097, 10, 2048, 5}, {2048, 2048, 2048, 2048},
               {3, 2, 3, 2},            {1, 5000, 1, 1250}, {0, 0, -1, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    // Each pixel tells its column and row in its red and green.
    BitmapTex* tex = whtest::BitmapOf(L"", c.w, c.h, [](int x, int y) {
      return BMM_Color_fl(static_cast<float>(x % 256) / 255.0f, static_cast<float>(y % 256) / 255.0f, 1.0f, 1.0f);
    });
    owgpu::MeshScene scene;
    BitmapNameMap names;
    const int32_t index = LoadBitmapTexture(tex, 0, scene, names);
    if (c.outW < 0) {
      EXPECT_EQ(index, -1);
      EXPECT_TRUE(scene.textures.empty());
    } else {
      ASSERT_EQ(index, 0);
      const owgpu::MeshTexture& image = scene.textures[0];
      ASSERT_EQ(image.width, c.outW);
      ASSERT_EQ(image.height, c.outH);
      // This recovers the reduction factor from the sizes. 4097 / 2048 and 10 / 5 are both 2,
      // giving step 2. 5000 / 1250 gives 4, and 3 x 2 stays at 1.
      const int step = c.w / c.outW > 1 || c.h / c.outH > 1 ? std::max(c.w / c.outW, c.h / c.outH) : 1;
      // Point samples: texel k of row r is source pixel (k step, r step).
      const int k = image.width - 1, r = image.height - 1;
      const uint32_t texel = image.pixels[static_cast<size_t>(r) * image.width + k];
      EXPECT_EQ(Byte(texel, 0), static_cast<uint32_t>((k * step) % 256));
      EXPECT_EQ(Byte(texel, 1), static_cast<uint32_t>((r * step) % 256));
      EXPECT_EQ(Byte(texel, 3), 255u);
    }
    tex->DeleteThis();
  }
}

// Two textures naming the same file share texture index 0 and one file read. Each one still
// reports its own generator's U and V scale and offset in transform[0..3], so the second sees the
// default scale 1.
TEST_F(TextureMapsTest, BitmapsAreReadOncePerFileNameAndReloadedWhenNotLoaded) {
  const std::string path = (std::filesystem::temp_directory_path() / "wh_texture_maps_test.png").string();
  ASSERT_TRUE(whtest::WritePngRgba8(path, 2, 1, {10, 20, 30, 255, 40, 50, 60, 128}));
  const std::wstring name = std::filesystem::path(path).wstring();
  auto* first = whtest::CreateHostClass<BitmapTex>(TEXMAP_CLASS_ID, BMTEX_CLASS_ID);
  auto* second = whtest::CreateHostClass<BitmapTex>(TEXMAP_CLASS_ID, BMTEX_CLASS_ID);
  first->SetMapName(name.c_str());
  second->SetMapName(name.c_str());
  first->GetUVGen()->SetUScl(2.0f, 0);
  first->GetUVGen()->SetVScl(3.0f, 0);
  first->GetUVGen()->SetUOffs(0.25f, 0);
  first->GetUVGen()->SetVOffs(0.5f, 0);

  owgpu::MeshScene scene;
  BitmapNameMap names;
  float transform[4];
  EXPECT_EQ(AddMaterialTexture(first, 0, scene, names, transform), 0);  // never loaded: reloaded here
  EXPECT_EQ(transform[0], 2.0f);
  EXPECT_EQ(transform[1], 3.0f);
  EXPECT_EQ(transform[2], 0.25f);
  EXPECT_EQ(transform[3], 0.5f);
  EXPECT_EQ(AddMaterialTexture(second, 0, scene, names, transform), 0);
  EXPECT_EQ(transform[0], 1.0f);
  ASSERT_EQ(scene.textures.size(), 1u);
  EXPECT_EQ(tc::BitmapFileReads(), 1);
  // The file's second pixel (40, 50, 60, 128) arrives packed with red in the low byte, and its
  // alpha is kept as written.
  EXPECT_EQ(scene.textures[0].pixels[1], 0x803C3228u);

  // The next extraction reads it again, into its own scene.
  owgpu::MeshScene next;
  // The name map belongs to one extraction. A fresh map and scene therefore load the file again at
  // index 0, while a null texture gives -1 from both entry points.
  BitmapNameMap nextNames;
  EXPECT_EQ(LoadBitmapTexture(second, 0, next, nextNames), 0);
  EXPECT_EQ(next.textures.size(), 1u);
  EXPECT_EQ(LoadBitmapTexture(nullptr, 0, next, nextNames), -1);
  EXPECT_EQ(AddMaterialTexture(nullptr, 0, next, nextNames, transform), -1);
  first->DeleteThis();
  second->DeleteThis();
  std::filesystem::remove(path);
}

// A UV generator of another plug-in.
class OtherUVGen : public UVGen {
public:
  // This generator is not a StdUVGen. It reads channel 1 of the context directly and reports no
  // derivatives.
  void GetUV(ShadeContext& sc, Point2& uv, Point2& duv) override {
    const Point3 p = sc.UVW(1);
    uv = Point2{p.x, p.y};
    duv = Point2{};
  }
};

// A map with its own UV generator.
class OtherGenMap : public LambdaMap {
public:
  // The map is built with no evaluator and no coordinates of its own, so the overridden
  // GetTheUVGen is the only generator NeedsCornerEval can find on it.
  OtherGenMap() : LambdaMap(nullptr, LambdaCoords::kNone) {}
  UVGen* GetTheUVGen() override { return &gen_; }

private:
  OtherUVGen gen_;
};

// The expected results: bitmaps and a channel-1 UV map need no corner evaluation, nor does a
// foreign generator. 3D coordinates, other channels and environment mapping do. A map without a
// generator is judged by its sub-maps, and counts as needing corners when it has none.
TEST_F(TextureMapsTest, CornerEvaluationFollowsGeneratorsChannelsAndSubMaps) {
  // Sub-maps belong to the maps above them; each case's map is deleted at the end.
  const auto uv = [](int channel) { return whtest::ConstantMap(AColor(), LambdaCoords::kUV, channel); };
  const auto xyz = [] { return whtest::ConstantMap(AColor(), LambdaCoords::kXYZ); };
  const auto plain = [] { return whtest::ConstantMap(AColor(), LambdaCoords::kNone); };
  const auto with = [](LambdaMap* map, Texmap* sub) {
    map->AddSubMap(sub, L"sub");
    return map;
  };
  // A chain of maps without generators, n deep, ending in a 3D map.
  const auto chain = [&](int n) {
    Texmap* top = xyz();
    for (int i = 0; i < n; ++i) {
      LambdaMap* link = plain();
      link->AddSubMap(nullptr, L"empty");
      link->AddSubMap(top, L"next");
      top = link;
    }
    return top;
  };
  LambdaMap* environment = uv(1);
  // The generator still uses channel 1; only its mapping becomes an environment mapping, which
  // alone makes the case need corners.
  static_cast<StdUVGen*>(environment->GetTheUVGen())->SetCoordMapping(UVMAP_SPHERE_ENV);
  BitmapTex* bitmap = whtest::BitmapOf(L"b.png", 1, 1, [](int, int) { return BMM_Color_fl(); });
  bitmap->GetUVGen()->SetMapChannel(3);

  const struct {
    const char* name;
    Texmap* map;
    bool corners;
  } cases[] = {
      {"null", nullptr, false},
      {"a bitmap, whatever its channel", bitmap, false},
      {"3D coordinates", xyz(), true},
      {"channel 1, explicit", uv(1), false},
      {"channel 2", uv(2), true},
      {"an environment mapping", environment, true},
      {"another plug-in's generator", new OtherGenMap, false},
      {"flat over a flat sub-map", with(uv(1), uv(1)), false},
      {"flat over a 3D sub-map", with(uv(1), xyz()), true},
      {"no generator, no sub-maps", plain(), true},
      {"no generator over a flat sub-map", with(plain(), uv(1)), false},
      {"no generator over a channel-2 sub-map", with(plain(), uv(2)), true},
      {"a 3D map 8 deep", chain(8), true},
      {"a 3D map 9 deep", chain(9), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NeedsCornerEval(c.map, 0), c.corners) << c.name;
    if (c.map) c.map->DeleteThis();
  }
}

TEST_F(TextureMapsTest, BakesTopRowFirstWithGammaAndSafeBytes) {
  // The evaluator receives (u, v) in p.x and p.y, which gives every texel a known colour to check
  // after the bake.
  auto* map = new LambdaMap([](ShadeContext& sc, const Point3& p) {
    // Left half: (u, v) ramps; right half: the cases a bake must survive.
    if (p.x < 0.5f) return AColor(p.x, p.y, 0.5f, 0.5f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    (void)sc;
    // The top-right texel (v > 0.5) gets NaN red, -1 green, 2 blue and NaN alpha, which packs as
    // 0x00FF0000. The bottom-right texel gets infinite red, negative infinite green, 1 blue and 2
    // alpha, which packs as 0xFFFF0000.
    return p.y > 0.5f ? AColor(nan, -1.0f, 2.0f, nan) : AColor(inf, -inf, 1.0f, 2.0f);
  });
  owgpu::MeshTexture image;
  ASSERT_TRUE(BakeTexmap(map, 0, image));
  ASSERT_EQ(image.width, 512);
  ASSERT_EQ(image.height, 512);
  const auto texel = [&](int row, int col) { return image.pixels[static_cast<size_t>(row) * 512 + col]; };
  // Row 0 is the top: v close to 1. Column 0 is u close to 0.
  EXPECT_EQ(Byte(texel(0, 0), 1), 255u);
  // The bottom row samples v at the texel centre, 0.5 / 512. Its green is that value raised to
  // 1/2.2, scaled to 255 and rounded by adding 0.5.
  EXPECT_EQ(Byte(texel(511, 0), 1), static_cast<uint32_t>(std::pow(0.5f / 512, 0.45454544f) * 255.0f + 0.5f));
  // As a worked value, 0.5^0.4545 is about 0.730, and 0.730 x 255 is about 186.1, which rounds to
  // 186.
  EXPECT_EQ(Byte(texel(0, 0), 2), 186u);  // 0.5 encoded with gamma 1/2.2
  EXPECT_EQ(Byte(texel(0, 0), 3), 128u);  // alpha is not encoded
  EXPECT_EQ(texel(0, 511), 0x00FF0000u);    // NaN and negative as 0, above 1 as 255
  EXPECT_EQ(texel(511, 511), 0xFFFF0000u);  // infinities: not finite as 0
  EXPECT_FALSE(BakeTexmap(nullptr, 0, image));
  map->DeleteThis();
}

// Baked images are cached by a fingerprint of the map's colours. A later frame with unchanged
// colours reuses the entry. Editing color1 adds a second entry instead of replacing the first, and
// the bottom-left texel becomes opaque red, 0xFF0000FF.
TEST_F(TextureMapsTest, BakedMapsAreCachedUntilTheirColoursOrValidityChange) {
  auto* checker = whtest::CreateHostClass<Texmap>(TEXMAP_CLASS_ID, CHECKER_CLASS_ID);
  owgpu::MeshTexture first, again, edited;
  ASSERT_TRUE(BakeTexmap(checker, 0, first));
  EXPECT_EQ(BakedTexmapCacheCount(), 1u);
  ASSERT_TRUE(BakeTexmap(checker, 160, again));  // the next frame
  EXPECT_EQ(BakedTexmapCacheCount(), 1u);
  EXPECT_EQ(again.pixels, first.pixels);
  tc::SetParam(checker, L"color1", AColor(1.0f, 0.0f, 0.0f, 1.0f));
  ASSERT_TRUE(BakeTexmap(checker, 160, edited));
  EXPECT_EQ(BakedTexmapCacheCount(), 2u);
  EXPECT_EQ(edited.pixels[511 * 512], 0xFF0000FFu);  // bottom left: the first colour, now red
  EXPECT_NE(edited.pixels, first.pixels);

  // A hit costs the 32 evaluations of the fingerprint; a map valid only at its
  // time bakes again at another.
  auto* lambda = whtest::UvRampMap();
  // This validity covers time 0 only.
  lambda->SetValidity(Interval(0, 0));
  ASSERT_TRUE(BakeTexmap(lambda, 0, first));
  const long long afterBake = lambda->EvalCalls();
  // A full bake evaluates the map once per texel (512 x 512) plus the 32 fingerprint samples. A
  // cache hit at time 0 costs only the 32. At time 10 the map is outside its validity, so it bakes
  // in full again, and the total becomes afterBake + 32 + afterBake.
  EXPECT_EQ(afterBake, 512 * 512 + 32);
  ASSERT_TRUE(BakeTexmap(lambda, 0, again));
  EXPECT_EQ(lambda->EvalCalls(), afterBake + 32);
  ASSERT_TRUE(BakeTexmap(lambda, 10, again));
  EXPECT_EQ(lambda->EvalCalls(), 2 * afterBake + 32);
  EXPECT_GE(lambda->UpdateCalls(), 3);

  ClearAllCaches();
  EXPECT_EQ(BakedTexmapCacheCount(), 0u);
  checker->DeleteThis();
  lambda->DeleteThis();
}

// Sixty-five maps overfill the baked cache, which holds 64. Baking them in order pushes out
// maps[0] but keeps maps[64], which costs only its fingerprint. The density cache holds 8, so
// after maps 0 to 8, maps[1] is still cached and maps[0] is gone.
TEST_F(TextureMapsTest, CachesDropTheirOldestEntries) {
  std::vector<LambdaMap*> maps;
  for (int i = 0; i < 65; ++i) maps.push_back(whtest::ConstantMap(AColor(static_cast<float>(i) / 64.0f, 0, 0, 1)));
  owgpu::MeshTexture image;
  for (LambdaMap* m : maps) BakeTexmap(m, 0, image);
  EXPECT_EQ(BakedTexmapCacheCount(), 64u);
  long long before = maps[64]->EvalCalls();
  BakeTexmap(maps[64], 0, image);
  EXPECT_EQ(maps[64]->EvalCalls(), before + 32);  // still cached
  before = maps[0]->EvalCalls();
  BakeTexmap(maps[0], 0, image);
  EXPECT_GT(maps[0]->EvalCalls(), before + 32);  // pushed out: baked again

  for (int i = 0; i < 9; ++i) BakeDensityMap(maps[static_cast<size_t>(i)], 0, 1.0f);
  EXPECT_EQ(DensityMapCacheCount(), 8u);
  before = maps[1]->EvalCalls();
  BakeDensityMap(maps[1], 0, 1.0f);
  EXPECT_EQ(maps[1]->EvalCalls(), before + 32);
  before = maps[0]->EvalCalls();
  BakeDensityMap(maps[0], 0, 1.0f);
  EXPECT_GT(maps[0]->EvalCalls(), before + 32);
  for (LambdaMap* m : maps) m->DeleteThis();
}

TEST_F(TextureMapsTest, DensityMapsHoldClampedLuminanceToAPower) {
  // Grey u along the rows; beyond u = 0.75 a broken value per row band.
  auto* map = new LambdaMap([](ShadeContext&, const Point3& p) {
    if (p.x < 0.75f) return AColor(p.x, p.x, p.x, 1.0f);
    if (p.y < 0.25f) return AColor(std::numeric_limits<float>::quiet_NaN(), 0, 0, 1);
    if (p.y < 0.5f) return AColor(-1.0f, -1.0f, -1.0f, 1.0f);
    return AColor(3.0f, 3.0f, 3.0f, 1.0f);
  });
  // Grids with power 1 and power 2 are cached separately, so baking the same map twice makes two
  // entries.
  const DensityMapGrid linear = BakeDensityMap(map, 0, 1.0f);
  const DensityMapGrid squared = BakeDensityMap(map, 0, 2.0f);
  ASSERT_TRUE(linear && squared);
  ASSERT_EQ(linear->size(), 262144u);
  // Grid rows run upward in v, unlike the top-first baked image. Row 10 at column 500 sits at u ≈
  // 0.98 and v ≈ 0.02, giving NaN. Row 200 sits at v ≈ 0.39 and gives the negative value. Row 400
  // sits at v ≈ 0.78 and gives 3.
  const auto at = [](const DensityMapGrid& g, int row, int col) { return (*g)[static_cast<size_t>(row) * 512 + col]; };
  // Column 100 samples the texel centre, u = 100.5 / 512 ≈ 0.196. Its grey is u itself, and u
  // squared at power 2.
  const float u = (100 + 0.5f) / 512;
  EXPECT_NEAR(at(linear, 7, 100), u, 1e-6f);
  EXPECT_NEAR(at(squared, 7, 100), u * u, 1e-6f);
  EXPECT_EQ(at(linear, 10, 500), 0.0f);   // NaN
  EXPECT_EQ(at(linear, 200, 500), 0.0f);  // negative
  EXPECT_EQ(at(squared, 400, 500), 1.0f);  // clamped to 1
  // Cached by power; an edit that keeps the validity gives a new fingerprint and a new grid.
  EXPECT_EQ(BakeDensityMap(map, 0, 1.0f), linear);
  // Changing only the evaluator keeps the validity, so the new grid is found only because the
  // fingerprint samples differ.
  map->SetEval([](ShadeContext&, const Point3&) { return AColor(0.5f, 0.5f, 0.5f, 1); });
  const DensityMapGrid edited = BakeDensityMap(map, 0, 1.0f);
  EXPECT_NE(edited, linear);
  EXPECT_NEAR(at(edited, 7, 100), 0.5f, 1e-6f);
  EXPECT_EQ(BakeDensityMap(nullptr, 0, 1.0f), nullptr);
  ClearAllCaches();
  EXPECT_EQ(DensityMapCacheCount(), 0u);
  map->DeleteThis();
}

// A tolerance is used because the object-frame results pass through an inverted matrix.
void ExpectNear(const Point3& a, const Point3& b) {
  EXPECT_NEAR(a.x, b.x, 1e-5f);
  EXPECT_NEAR(a.y, b.y, 1e-5f);
  EXPECT_NEAR(a.z, b.z, 1e-5f);
}

// The object matrix scales by (2, 3, 4) and then moves by (10, 20, 30), so object point (1, 1, 1)
// lands at (12, 23, 34). World and camera are the context's own frame, so conversions to them
// return their input and MatrixTo(REF_WORLD) is identity.
TEST_F(TextureMapsTest, CornerContextAnswersInTheObjectFrame) {
  owmesh::CornerSC sc;
  Matrix3 m = ScaleMatrix(Point3(2.0f, 3.0f, 4.0f));
  m.SetTrans(Point3(10.0f, 20.0f, 30.0f));
  sc.objToWorld = m;
  sc.worldToObj = Inverse(m);
  sc.pObj = Point3(1.0f, 1.0f, 1.0f);
  sc.p = sc.pObj * m;
  sc.normal = Point3(0.0f, 0.0f, 1.0f);
  sc.box = Box3(Point3(0.0f, -2.0f, 1.0f), Point3(2.0f, 2.0f, 1.0f));  // flat in z
  sc.uvw[1] = Point3(0.25f, 0.75f, 0.0f);
  sc.uvw[3] = Point3(0.5f, 0.5f, 0.5f);

  EXPECT_EQ(sc.p, Point3(12.0f, 23.0f, 34.0f));
  ExpectNear(sc.PointTo(sc.p, REF_OBJECT), sc.pObj);
  EXPECT_EQ(sc.PointFrom(sc.pObj, REF_OBJECT), sc.p);
  EXPECT_EQ(sc.PointTo(sc.p, REF_WORLD), sc.p);
  EXPECT_EQ(sc.VectorFrom(Point3(1.0f, 1.0f, 1.0f), REF_OBJECT), Point3(2.0f, 3.0f, 4.0f));
  ExpectNear(sc.VectorTo(Point3(2.0f, 3.0f, 4.0f), REF_OBJECT), Point3(1.0f, 1.0f, 1.0f));
  EXPECT_EQ(sc.VectorTo(Point3(2.0f, 3.0f, 4.0f), REF_CAMERA), Point3(2.0f, 3.0f, 4.0f));
  EXPECT_EQ(sc.MatrixFrom(REF_OBJECT), m);
  EXPECT_TRUE(sc.MatrixTo(REF_WORLD).IsIdentity());
  // Per axis against the box; an axis of size 0 gives 0.
  EXPECT_EQ(sc.PObjRelBox(), Point3(0.0f, 0.5f, 0.0f));
  EXPECT_EQ(sc.UVW(3), Point3(0.5f, 0.5f, 0.5f));
  // Channels never filled read as zero. The view looks down the normal, with the camera one unit
  // out along it at (12, 23, 35). Screen UV comes from channel 1, so uv.y is 0.75.
  EXPECT_EQ(sc.UVW(4), Point3());
  EXPECT_EQ(sc.V(), Point3(0.0f, 0.0f, -1.0f));
  EXPECT_EQ(sc.CamPos(), Point3(12.0f, 23.0f, 35.0f));
  Point2 uv, duv;
  sc.ScreenUV(uv, duv);
  EXPECT_EQ(uv.y, 0.75f);
  EXPECT_EQ(sc.NodeID(), -1);
  EXPECT_EQ(sc.Node(), nullptr);

  // The bake context places (u, v) at (100u, 100v, 0), which gives (25, 75, 0). Its relative-box
  // point is (2u - 1, 2v - 1, -1). It answers every channel with (u, v, 0), and gives one 512th of
  // a texel as the derivative.
  owmesh::BakeSC bake(0.25f, 0.75f, 320);
  EXPECT_EQ(bake.CurTime(), 320);
  EXPECT_EQ(bake.P(), Point3(25.0f, 75.0f, 0.0f));
  EXPECT_EQ(bake.PObjRelBox(), Point3(-0.5f, 0.5f, -1.0f));
  EXPECT_EQ(bake.UVW(7), Point3(0.25f, 0.75f, 0.0f));
  EXPECT_EQ(bake.DUVW(1), Point3(1.0f / 512, 1.0f / 512, 0.0f));
  EXPECT_EQ(bake.V(), Point3(0.0f, 0.0f, -1.0f));
  EXPECT_EQ(bake.GetIOR(), 1.0f);
  EXPECT_TRUE(bake.doMaps);
}

}  // namespace
