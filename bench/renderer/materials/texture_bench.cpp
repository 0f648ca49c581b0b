// Texture maps for the GPU: a 512 x 512 bake answered by its cache against a
// full bake; a 4096 x 4096 bitmap against a 2048 x 2048 one (both give 2048 x
// 2048 images; only the kept rows are read, so about 2x); and converting 200
// textured materials with the bake cache warm against cold.
#include "bench/ratio_reporter.h"
#include "platform/host/core/host_test_control.h"
#include "platform/host/core/interface.h"
#include "platform/host/materials/builtin_maps.h"
#include "platform/host/materials/materials_test_control.h"
#include "renderer/materials/material_convert.h"
#include "renderer/materials/texture_maps.h"
#include "renderer/scene_caches.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

namespace tc = simhost::testcontrol;

// The instance is cast to T as is, so the super class and class id passed must name a class of
// type T.
template <class T>
T* Create(SClass_ID superClass, Class_ID id) {
  return static_cast<T*>(GetCOREInterface()->CreateInstance(superClass, id));
}

// Each index gives a checker with its own first colour and U tiling. For example, i = 3 gives a
// red of 3/7 and a U scale of 1 + 3 % 5 = 4.
Texmap* Checker(int i) {
  auto* map = Create<Texmap>(TEXMAP_CLASS_ID, CHECKER_CLASS_ID);
  tc::SetParam(map, L"color1", AColor(static_cast<float>(i % 7) / 7.0f, 0.3f, 0.2f, 1.0f));
  static_cast<StdUVGen*>(map->GetTheUVGen())->SetUScl(static_cast<float>(1 + i % 5), 0);
  return map;
}

// The baked-map cache is emptied before each call, so every timed call is a full 512 x 512 bake.
void BakeTexmapMiss(benchmark::State& state) {
  tc::ResetAll();
  Texmap* map = Checker(3);
  owgpu::MeshTexture image;
  for (auto _ : state) {
    ClearBakedTexmapCache();
    BakeTexmap(map, 0, image);
  }
  map->DeleteThis();
  ClearAllCaches();
}
BENCHMARK(BakeTexmapMiss)->Unit(benchmark::kMicrosecond);

// The bake before the loop fills the cache, so each timed call with the same map and time is
// answered from it. That makes this the hit side of the miss / hit ratio.
void BakeTexmapHit(benchmark::State& state) {
  tc::ResetAll();
  Texmap* map = Checker(3);
  owgpu::MeshTexture image;
  BakeTexmap(map, 0, image);
  for (auto _ : state) BakeTexmap(map, 0, image);
  map->DeleteThis();
  ClearAllCaches();
}
BENCHMARK(BakeTexmapHit)->Unit(benchmark::kMicrosecond);

void LoadBitmap(benchmark::State& state) {
  tc::ResetAll();
  const int side = static_cast<int>(state.range(0));
  auto* tex = Create<BitmapTex>(TEXMAP_CLASS_ID, BMTEX_CLASS_ID);
  tex->SetMapName(L"big.png");
  auto image = std::make_unique<Bitmap>(side, side);
  std::vector<BMM_Color_fl> row(static_cast<size_t>(side));
  // The blue channel repeats every 256 columns. The image is written one row at a time through a
  // single reused row buffer.
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x)
      row[static_cast<size_t>(x)] = BMM_Color_fl(0.5f, 0.25f, static_cast<float>(x & 255) / 255.0f, 1.0f);
    image->PutPixels(0, y, side, row.data());
  }
  tc::SetBitmapTexImage(tex, std::move(image));
  // Each iteration starts from an empty scene and name map, so no load can reuse what an earlier
  // iteration added.
  for (auto _ : state) {
    owgpu::MeshScene scene;
    BitmapNameMap names;
    benchmark::DoNotOptimize(LoadBitmapTexture(tex, 0, scene, names));
  }
  tex->DeleteThis();
}
BENCHMARK(LoadBitmap)->ArgName("side")->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond);

// 200 Physical materials over 60 baked maps (fewer than the cache holds): a base
// map from 50 checkers, a cut-out from 10.
struct MaterialSet {
  // Materials 0 to 49 make the 50 base checkers and 0 to 9 make the 10 cut-out checkers. Later
  // ones reuse them by index: material 123 takes base[23] and cutout[3].
  std::vector<Mtl*> materials;
  MaterialSet() {
    tc::ResetAll();
    std::vector<Texmap*> base, cutout;
    for (int i = 0; i < 200; ++i) {
      Mtl* m = Create<Mtl>(MATERIAL_CLASS_ID, PHYSICAL_MTL_CLASS_ID);
      Texmap* b = i < 50 ? Checker(i) : base[static_cast<size_t>(i % 50)];
      Texmap* c = i < 10 ? Checker(100 + i) : cutout[static_cast<size_t>(i % 10)];
      if (i < 50) base.push_back(b);
      if (i < 10) cutout.push_back(c);
      tc::SetParam(m, L"base_color_map", b);
      tc::SetParam(m, L"cutout_map", c);
      materials.push_back(m);
    }
  }
  // Caches are cleared after the materials are deleted and before the reset, so no baked image
  // outlives its map.
  ~MaterialSet() {
    for (Mtl* m : materials) m->DeleteThis();
    ClearAllCaches();
    tc::ResetAll();
  }
  void ConvertAll() {
    owgpu::MeshScene scene;
    BitmapNameMap names;
    for (Mtl* m : materials) scene.materials.push_back(ConvertMaterial(m, 0, scene, names));
    benchmark::DoNotOptimize(scene.textures.data());
  }
};

// Clearing every cache before each conversion makes each pass re-bake all 60 maps.
void ConvertMaterialsCold(benchmark::State& state) {
  MaterialSet set;
  for (auto _ : state) {
    ClearAllCaches();
    set.ConvertAll();
  }
}
BENCHMARK(ConvertMaterialsCold)->Unit(benchmark::kMillisecond);

// The untimed first pass fills the bake cache, so the timed passes find each map already baked.
void ConvertMaterialsWarm(benchmark::State& state) {
  MaterialSet set;
  set.ConvertAll();
  for (auto _ : state) set.ConvertAll();
}
BENCHMARK(ConvertMaterialsWarm)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  whbench::RatioReporter reporter;
  if (!whbench::RunWithRatios(argc, argv, reporter)) return 1;
  // The two bake runs both report in microseconds and the two conversion runs in milliseconds, so
  // each ratio divides like units.
  const double miss = reporter.Time("BakeTexmapMiss"), hit = reporter.Time("BakeTexmapHit");
  const double small = reporter.Time("LoadBitmap/side:2048"), big = reporter.Time("LoadBitmap/side:4096");
  const double cold = reporter.Time("ConvertMaterialsCold"), warm = reporter.Time("ConvertMaterialsWarm");
  // A time of 0 means the run was filtered out or failed, so its line is skipped rather than
  // dividing by zero.
  if (miss > 0.0 && hit > 0.0) std::printf("BakeTexmap: miss / hit = %.0fx the time\n", miss / hit);
  if (small > 0.0 && big > 0.0)
    std::printf("LoadBitmapTexture: 4096^2 / 2048^2 = %.2fx the time (about 2)\n", big / small);
  if (cold > 0.0 && warm > 0.0)
    std::printf("ConvertMaterial, 200 textured materials: cold / warm bake cache = %.1fx the time\n", cold / warm);
  return 0;
}
