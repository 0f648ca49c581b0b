// The plant object's viewport display: the point cloud fill on 2M and 10M plant
// triangles over the generated city block (with the eye and building shadows),
// and the sample colouring and device buffers against plain copies of the same
// arrays. Every figure is a ratio of two runs of this program.
#include "bench/plants/default_block.h"
#include "common/fork_join.h"
#include "common/hash.h"
#include "plants/wildhold_class_desc.h"
#include "plants/wildhold_obj.h"
#include "plants/wildhold_params.h"
#include "platform/host/core/host_test_control.h"
#include "platform/host/core/interface.h"
#include "platform/host/scene/create_mouse.h"
#include "platform/host/viewport/viewport_test_control.h"

#include "bench/ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

namespace tc = simhost::testcontrol;

// n grass blades and leaves scattered over the block's 210 m square, on the
// ground and up to 30 m high on walls and roofs.
const wh::PlantMesh& Plants(std::size_t n) {
  static std::map<std::size_t, std::unique_ptr<wh::PlantMesh>> made;
  auto& slot = made[n];
  if (slot) return *slot;
  slot = std::make_unique<wh::PlantMesh>();
  wh::PlantMesh& m = *slot;
  m.positions.resize(9 * n);
  m.colours.resize(3 * n);
  m.parts.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const auto k = static_cast<uint32_t>(i);
    const float x = 210.0f * wh::Lowbias01(3 * k), y = 210.0f * wh::Lowbias01(3 * k + 1);
    const float z = wh::Lowbias01(3 * k + 2) < 0.8f ? 0.0f : 30.0f * wh::Lowbias01(k ^ 0x5bd1e995u);
    const float lean = 0.1f * wh::Lowbias01(k * 7u + 11u);
    const float t[9] = {x, y, z, x + 0.04f, y, z, x + 0.02f + lean, y + lean, z + 0.3f};
    std::copy(t, t + 9, &m.positions[9 * i]);
    const bool leaf = (k & 7u) != 0;
    m.parts[i] = static_cast<uint8_t>(leaf ? wh::PlantPart::Leaf : wh::PlantPart::Bark);
    m.colours[3 * i] = leaf ? 0.2f : 0.35f;
    m.colours[3 * i + 1] = leaf ? 0.55f : 0.25f;
    m.colours[3 * i + 2] = leaf ? 0.12f : 0.15f;
  }
  return m;
}

// A plant object over the block, its targets set as measuring leaves them, and
// an active perspective viewport looking over the block from a corner.
WildholdObj* MakeObject(float pointSize) {
  tc::ResetScene();
  tc::ResetActiveViewport();
  Interface& ip = *GetCOREInterface();
  auto* obj = static_cast<WildholdObj*>(WildholdObjClassDesc.Create(FALSE));
  ip.CreateObjectNode(obj);
  obj->pblock2->SetValue(pb_cloudPoints, 0, 12.0f);
  obj->pblock2->SetValue(pb_cloudPointSize, 0, pointSize);
  obj->targetTriangles = whbench::DefaultCityBlock();
  obj->targetBvhBuilt = 0;
  ++obj->targetGeneration;
  obj->measureDirty = obj->planDirty = 0;
  ViewCamera camera;
  camera.viewTm = LookAtViewTm(Point3(-40.0f, -40.0f, 60.0f), Point3(105.0f, 105.0f, 0.0f));
  tc::SetViewCamera(ip.GetActiveViewExp(), camera);
  return obj;
}

void Fill(WildholdObj* obj, const wh::PlantMesh& plants) {
  const wh::PlantMesh* meshes[2] = {&obj->paintedMesh, &plants};
  obj->FillCloud(obj->plantCloudItem.Ensure(), meshes, 2, 0, true);
}

// One fill per iteration: the plants' counter moves, the shadow cells stay
// (warm) or are emptied first (cold).
void FillCloud(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0)) * 1000000;
  const auto pointSize = static_cast<float>(state.range(1));
  const bool cold = state.range(2) != 0;
  const wh::PlantMesh& plants = Plants(n);
  WildholdObj* obj = MakeObject(pointSize);
  obj->cloudThreads = static_cast<unsigned>(state.range(3));
  Fill(obj, plants);  // builds the target BVH and warms the cells
  for (auto _ : state) {
    state.PauseTiming();
    ++obj->meshCounter;
    if (cold) obj->shadowCells.clear();
    state.ResumeTiming();
    Fill(obj, plants);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
  state.counters["vertices"] = static_cast<double>(obj->cloudVertexCount);
  state.counters["cells"] = static_cast<double>(obj->shadowCells.size());
  tc::ResetScene();
}

// A fill whose inputs did not change: the key alone.
void FillCloudCacheHit(benchmark::State& state) {
  const wh::PlantMesh& plants = Plants(2000000);
  WildholdObj* obj = MakeObject(1.0f);
  Fill(obj, plants);
  for (auto _ : state) Fill(obj, plants);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 2000000);
  tc::ResetScene();
}

// The sample item refilled from 4M measured samples.
void ColourSamples(benchmark::State& state) {
  WildholdObj* obj = MakeObject(1.0f);
  const std::size_t n = 4000000;
  obj->samples.resize(n);
  obj->fields.resize(n);
  obj->sampleClasses.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const auto k = static_cast<uint32_t>(i);
    obj->samples[i] = wh::Sample{{210.0f * wh::Lowbias01(k), 210.0f * wh::Lowbias01(k + n), 0.0f}, {0, 0, 1}, 0, 1};
    const float f = wh::Lowbias01(k * 3u);
    obj->fields[i] = wh::Fields{f, f, 1 - f, f, 0.5f * f, f > 0.5f ? 1.0f : 0.0f, 5 * f, 0, 1};
    obj->sampleClasses[i] = static_cast<uint8_t>(k % 8);
  }
  obj->samplesItem.Ensure();
  for (auto _ : state) obj->ColourSamples();
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
  tc::ResetScene();
}

// A point item's arrays for range(0) vertices, copied as they stand: the
// baseline of ColourSamples (4M) and Realize (12M).
void CopyItemArrays(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::vector<float> positions(3 * n, 1.0f);
  const std::vector<uint32_t> colours(n, 0xFF808080u);
  for (auto _ : state) {
    std::vector<float> p(positions);
    std::vector<uint32_t> c(colours);
    benchmark::DoNotOptimize(p.data());
    benchmark::DoNotOptimize(c.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}

// Device buffers of a 12M-vertex cloud (two chunks), rebuilt every iteration.
void RealizePointItem(benchmark::State& state) {
  const std::size_t n = 12000000;
  auto* item = new PointItem();
  item->AddRef();
  item->positions.assign(3 * n, 1.0f);
  item->colours.assign(n, 0xFF808080u);
  MaxSDK::Graphics::DrawContext dc;
  for (auto _ : state) {
    ++item->changeCounter;
    item->Realize(dc);
    benchmark::DoNotOptimize(item->totalVertices);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
  item->Release();
}

// Args: million triangles, point size, cold cells, threads (0: all).
BENCHMARK(FillCloud)
    ->ArgNames({"mtris", "size", "cold", "threads"})
    ->Args({2, 1, 0, 0})
    ->Args({10, 1, 0, 0})
    ->Args({2, 3, 0, 0})
    ->Args({10, 3, 0, 0})
    ->Args({2, 1, 1, 0})
    ->Args({2, 1, 0, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK(FillCloudCacheHit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ColourSamples)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(RealizePointItem)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(CopyItemArrays)->Arg(4000000)->Arg(12000000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

std::string FillName(int mtris, int size, int cold, int threads) {
  return "FillCloud/mtris:" + std::to_string(mtris) + "/size:" + std::to_string(size) +
         "/cold:" + std::to_string(cold) + "/threads:" + std::to_string(threads) + "/";
}

}  // namespace

int main(int argc, char** argv) {
  whbench::RatioReporter reporter;
  if (!whbench::RunWithRatios(argc, argv, reporter)) return 1;
  auto ratio = [](const char* what, double a, double b) {
    if (a > 0.0 && b > 0.0) std::printf("%-58s %6.2f\n", what, a / b);
  };
  std::printf("\nRatios of times (machine shared with other jobs):\n");
  ratio("FillCloud 10M / 2M triangles, size 1 (linear: 5)", reporter.Time(FillName(10, 1, 0, 0)),
        reporter.Time(FillName(2, 1, 0, 0)));
  ratio("FillCloud 10M / 2M triangles, size 3 (linear: 5)", reporter.Time(FillName(10, 3, 0, 0)),
        reporter.Time(FillName(2, 3, 0, 0)));
  ratio("FillCloud size 3 / size 1, 2M triangles", reporter.Time(FillName(2, 3, 0, 0)),
        reporter.Time(FillName(2, 1, 0, 0)));
  ratio("FillCloud cold / warm shadow cells, 2M", reporter.Time(FillName(2, 1, 1, 0)),
        reporter.Time(FillName(2, 1, 0, 0)));
  char threads[80];
  std::snprintf(threads, sizeof threads, "FillCloud 1 thread / %u threads, 2M", wh::HardwareThreadCount());
  ratio(threads, reporter.Time(FillName(2, 1, 0, 1)), reporter.Time(FillName(2, 1, 0, 0)));
  ratio("FillCloud fill / cache hit, 2M", reporter.Time(FillName(2, 1, 0, 0)), reporter.Time("FillCloudCacheHit"));
  ratio("ColourSamples 4M / copy of its arrays", reporter.Time("ColourSamples"), reporter.Time("CopyItemArrays/4000000/"));
  ratio("Realize 12M vertices / copy of its arrays", reporter.Time("RealizePointItem"),
        reporter.Time("CopyItemArrays/12000000/"));
  return 0;
}
