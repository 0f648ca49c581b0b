// The scene walk: GatherScene over 10k nodes with 20 clouds (each handing over a
// 64 x 64 x 64 grid) and 5 shape clouds, first with empty node caches and then
// with the caches warm (no grid copy, no field build); CollectTallPoints over
// 8M against 4M vertices, near 1 as the stride caps the work; PickStrikeTargets
// over 100k against 10k cells, near 10.
#include "bench/ratio_reporter.h"
#include "bench/renderer/fake_cloud_product.h"
#include "platform/host/core/host_test_control.h"
#include "platform/host/core/interface.h"
#include "platform/host/materials/materials_test_control.h"
#include "platform/host/scene/inode.h"
#include "renderer/scene/scene_walk.h"
#include "renderer/scene/scene_walk_test_control.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

namespace tc = simhost::testcontrol;

constexpr int kGridSide = 64;

// A cloud product whose every cloud is one deck with a grid of the same stamp.
const std::vector<float>& GridValues() {
  static const std::vector<float> values(kGridSide * kGridSide * kGridSide, 0.5f);
  return values;
}
int32_t Decks(INode*, TimeValue, CloudBoxRecord* boxes, olcloud::CloudParams*, int32_t, int32_t, float*,
              CloudGridDescriptor* grid) {
  boxes[0] = CloudBoxRecord{-500, 500, -500, 500, 900, 1600, 1, 0, 0, 1250, 0};
  *grid = CloudGridDescriptor{{kGridSide, kGridSide, kGridSide}, {0, 0, 0}, 10.0f, 0.0f, GridValues().data(), 1, 0};
  return 1;
}
TriObject* Box(float x, float size) {
  TriObject* tri = CreateNewTriObject();
  Mesh& m = tri->GetMesh();
  m.setNumVerts(8);
  for (int i = 0; i < 8; ++i)
    m.setVert(i, Point3(x + ((i & 1) ? size : 0.0f), (i & 2) ? size : 0.0f, (i & 4) ? size : 0.0f));
  static constexpr int kFaces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                                        {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
  m.setNumFaces(12);
  for (int f = 0; f < 12; ++f) m.faces[static_cast<size_t>(f)].setVerts(kFaces[f][0], kFaces[f][1], kFaces[f][2]);
  return tri;
}

// 10k nodes: 20 clouds, 5 shape clouds, lights, and building boxes.
struct CityScene {
  CityScene() {
    tc::ResetAll();
    whbench::RegisterFakeCloudProduct(&Decks);
    Interface* ip = GetCOREInterface();
    // The nodes share it and own it.
    Mtl* cloudMaterial = tc::MakeBlockMtl(L"OstluneCloud Material", kCloudMaterialClassId, {});
    for (int i = 0; i < 20; ++i) ip->CreateObjectNode(new whbench::FakeCloudObject);
    for (int i = 0; i < 5; ++i) ip->CreateObjectNode(Box(100.0f * static_cast<float>(i), 40.0f))->SetMtl(cloudMaterial);
    for (int i = 25; i < 10000; ++i) ip->CreateObjectNode(Box(static_cast<float>(i % 100) * 30.0f, 20.0f));
  }
  ~CityScene() {
    tc::ResetAll();
    owscene::testcontrol::ResetNodeCaches();
  }
};

void Walk(benchmark::State& state, bool warm) {
  CityScene scene;
  INode* root = GetCOREInterface()->GetRootNode();
  size_t volumes = 0;
  if (warm) {
    GatheredScene first;
    GatherScene(root, 0, true, &first);
  }
  for (auto _ : state) {
    if (!warm) {
      state.PauseTiming();
      owscene::testcontrol::ResetNodeCaches();
      state.ResumeTiming();
    }
    GatheredScene gathered;
    GatherScene(root, 0, true, &gathered);
    volumes = gathered.volumes.size();
    benchmark::DoNotOptimize(gathered.volumes.data());
  }
  if (volumes != 25) state.SkipWithError("the scene's volumes are missing");
  state.counters["shape_builds"] = static_cast<double>(owscene::testcontrol::ShapeFieldBuilds());
}
void GatherSceneCold(benchmark::State& state) { Walk(state, false); }
void GatherSceneCached(benchmark::State& state) { Walk(state, true); }
BENCHMARK(GatherSceneCold)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(GatherSceneCached)->Unit(benchmark::kMillisecond);

// One mesh of n vertices spread over 1 km: about a thousand cells.
void TallPoints(benchmark::State& state) {
  tc::ResetAll();
  const int n = static_cast<int>(state.range(0));
  TriObject* tri = CreateNewTriObject();
  tri->GetMesh().setNumVerts(n);
  for (int i = 0; i < n; ++i)
    tri->GetMesh().setVert(i, Point3(static_cast<float>(i % 1000), static_cast<float>((i / 1000) % 1000),
                                     static_cast<float>(i % 97)));
  INode* node = GetCOREInterface()->CreateObjectNode(tri);
  for (auto _ : state) {
    GatheredScene scene;
    CollectTallPoints(node, 0, &scene);
    benchmark::DoNotOptimize(scene.tallPoints.size());
  }
  state.SetItemsProcessed(state.iterations() * n);
  tc::ResetAll();
}
BENCHMARK(TallPoints)->ArgName("vertices")->Arg(4000000)->Arg(8000000)->Unit(benchmark::kMillisecond);

// n cells of a square block with heights from a fixed hash.
void StrikeTargets(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  GatheredScene scene;
  int side = 1;
  while (side * side < n) ++side;
  uint32_t h = 1;
  for (int i = 0; i < n; ++i) {
    h = h * 1664525u + 1013904223u;
    const auto cx = static_cast<uint32_t>(i % side), cy = static_cast<uint32_t>(i / side);
    scene.tallPoints[(static_cast<uint64_t>(cx) << 32) ^ cy] =
        Point3(30.0f * static_cast<float>(cx), 30.0f * static_cast<float>(cy), static_cast<float>(h >> 20));
  }
  for (auto _ : state) {
    PickStrikeTargets(&scene, 0.0f, 40.0f);
    benchmark::DoNotOptimize(scene.strikeTargets.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(StrikeTargets)->ArgName("cells")->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  whbench::RatioReporter reporter;
  if (!whbench::RunWithRatios(argc, argv, reporter)) return 1;
  auto ratio = [&](const char* what, const char* a, const char* b, const char* expect) {
    const double ta = reporter.Time(a), tb = reporter.Time(b);
    if (ta > 0.0 && tb > 0.0) std::printf("%s: %.2fx the time (%s)\n", what, ta / tb, expect);
  };
  ratio("GatherScene: first walk / cached walk", "GatherSceneCold", "GatherSceneCached", "the copies and builds saved");
  ratio("CollectTallPoints: 8M / 4M vertices", "TallPoints/vertices:8000000", "TallPoints/vertices:4000000",
        "near 1: the stride caps the reads");
  ratio("PickStrikeTargets: 100k / 10k cells", "StrikeTargets/cells:100000", "StrikeTargets/cells:10000", "near 10");
  return 0;
}
