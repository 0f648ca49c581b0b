// Painting: the eraser on a large painted mesh when it misses against when it
// hits (a miss decides and copies nothing), appending a stroke's items against
// rebuilding every item, and entering the paint mode (the scene BVH) on one
// thread against all. Ratios are printed from one run.
#include "apps/city_block.h"
#include "apps/scene_targets.h"
#include "bench/ratio_reporter.h"
#include "common/fork_join.h"
#include "plants/paint/paint_mode.h"
#include "plants/wildhold_class_desc.h"
#include "plants/wildhold_obj.h"
#include "platform/host/core/host_test_control.h"
#include "platform/host/core/interface.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>

namespace {

constexpr int kWeeds = 2;

WildholdObj* NewObject(INode** node = nullptr) {
  simhost::testcontrol::ResetScene();
  auto* obj = static_cast<WildholdObj*>(WildholdObjClassDesc.Create(FALSE));
  INode* made = GetCOREInterface()->CreateObjectNode(obj);
  if (node) *node = made;
  obj->SyncBrushes();
  obj->FindOrAddSnapshot(obj->brushes[kWeeds]);
  return obj;
}

// n weeds on a square grid 1 unit apart.
void PlantGrid(WildholdObj& obj, std::size_t first, std::size_t n) {
  for (std::size_t i = first; i < first + n; ++i) {
    PaintedItem item;
    item.position[0] = static_cast<float>(i % 1000);
    item.position[1] = static_cast<float>(i / 1000);
    item.seed = static_cast<uint32_t>(i + 1);
    obj.paintedItems.push_back(item);
  }
}

// Weeds painted until the mesh holds about 5M triangles.
WildholdObj* FiveMillionTriangles() {
  WildholdObj* obj = NewObject();
  PlantGrid(*obj, 0, 1000);
  obj->RebuildPainted();
  const std::size_t perPlant = obj->paintedMesh.TriangleCount() / 1000;
  obj->paintedItems.clear();
  PlantGrid(*obj, 0, 5000000 / perPlant);
  obj->RebuildPainted();
  return obj;
}

struct Painting {
  std::vector<PaintedItem> items;
  wh::PlantMesh mesh;
  std::vector<int32_t> starts;
};

void EraseAt(benchmark::State& state) {
  const bool hit = state.range(0) != 0;
  WildholdObj* obj = FiveMillionTriangles();
  const Painting saved{obj->paintedItems, obj->paintedMesh, obj->paintedStarts};
  // A hit takes the one plant at (500, 2); a miss is just off the grid.
  const Point3 centre = hit ? Point3(500.0f, 2.0f, 0.0f) : Point3(-5.0f, -5.0f, 0.0f);
  int removed = 0;
  for (auto _ : state) {
    removed = obj->EraseAt(centre, 0.25f, -1, 1.0f, 1);
    state.PauseTiming();
    if (removed > 0) {
      obj->paintedItems = saved.items;
      obj->paintedMesh = saved.mesh;
      obj->paintedStarts = saved.starts;
    }
    state.ResumeTiming();
  }
  state.counters["removed"] = removed;
  state.counters["items"] = static_cast<double>(saved.items.size());
  state.counters["triangles"] = static_cast<double>(saved.mesh.TriangleCount());
}

// 1k items appended to 100k: only the new ones are built (arg 1), or all again (arg 0).
void AppendStroke(benchmark::State& state) {
  const bool append = state.range(0) != 0;
  WildholdObj* obj = NewObject();
  PlantGrid(*obj, 0, 100000);
  obj->RebuildPainted();
  const std::size_t triangles = obj->paintedMesh.TriangleCount();
  PlantGrid(*obj, 100000, 1000);
  for (auto _ : state) {
    if (append) obj->RebuildPaintedFrom(100000);
    else obj->RebuildPainted();
    state.PauseTiming();
    // Back to the 100k items' mesh and starts, the 1k items still listed.
    obj->paintedMesh.positions.resize(9 * triangles);
    obj->paintedMesh.colours.resize(3 * triangles);
    obj->paintedMesh.parts.resize(triangles);
    obj->paintedStarts.resize(100001);
    state.ResumeTiming();
  }
  state.counters["triangles"] = static_cast<double>(obj->paintedMesh.TriangleCount());
}

const wh::TargetTriangles& Block(int blocks) {
  static std::map<int, wh::TargetTriangles> built;
  auto it = built.find(blocks);
  if (it != built.end()) return it->second;
  wh::app::CityBlockOptions options;
  options.blocksX = options.blocksY = blocks;
  wh::TargetTriangles& t = built[blocks];
  wh::app::BuildCityBlock(options, t);
  return t;
}

// Entering the mode over a generated block of n x n city blocks: the scene is
// read and its BVH built, with 1 thread or every one.
void EnterMode(benchmark::State& state) {
  const int blocks = static_cast<int>(state.range(0));
  const unsigned threads = static_cast<unsigned>(state.range(1));
  INode* node = nullptr;
  WildholdObj* obj = NewObject(&node);
  wh::app::AddTargetNodes(Block(blocks), *GetCOREInterface());
  WildholdPaintProc& proc = ThePaintMode.paintProc;
  proc.object = obj;
  proc.node = node;
  proc.bvhThreads = threads;
  for (auto _ : state) {
    ThePaintMode.EnterMode();
    state.PauseTiming();
    ThePaintMode.ExitMode();
    state.ResumeTiming();
  }
  state.counters["triangles"] = static_cast<double>(proc.sceneCityIds.size());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(proc.sceneCityIds.size()));
  proc.object = nullptr;
  proc.node = nullptr;
  proc.bvhThreads = 0;
}

BENCHMARK(EraseAt)->Arg(0)->Arg(1)->ArgName("hit")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(AppendStroke)->Arg(1)->Arg(0)->ArgName("append")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(EnterMode)
    ->ArgsProduct({{3, 12}, {1, 0}})
    ->ArgNames({"blocks", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  wh::BuiltInBrushes();
  whbench::RatioReporter reporter;
  if (!whbench::RunWithRatios(argc, argv, reporter)) return 1;
  const double miss = reporter.Time("EraseAt/hit:0"), hit = reporter.Time("EraseAt/hit:1");
  if (miss > 0.0 && hit > 0.0) std::printf("EraseAt: a miss costs %.3f of a hit\n", miss / hit);
  const double append = reporter.Time("AppendStroke/append:1"), all = reporter.Time("AppendStroke/append:0");
  if (append > 0.0 && all > 0.0)
    std::printf("RebuildPaintedFrom of 1k after 100k items: %.4f of RebuildPainted of all\n", append / all);
  for (int blocks : {3, 12}) {
    const std::string prefix = "EnterMode/blocks:" + std::to_string(blocks) + "/threads:";
    const double one = reporter.Time(prefix + "1/"), every = reporter.Time(prefix + "0/");
    if (one > 0.0 && every > 0.0)
      std::printf("EnterMode on %d x %d blocks: %u threads / 1 thread = %.2fx\n", blocks, blocks,
                  wh::HardwareThreadCount(), one / every);
  }
  return 0;
}
