// The plant object's first mesh on the generated city block at the default
// settings, stage by stage (measure, plan, grow, mesh hand-over), and a re-build
// at another year. Counters give each stage's share of the first build, and the
// re-build against the first build, both measured in the same run.
#include "apps/scene_targets.h"
#include "bench/plants/default_block.h"
#include "plants/wildhold_class_desc.h"
#include "plants/wildhold_obj.h"
#include "plants/wildhold_params.h"
#include "platform/host/core/host_test_control.h"
#include "platform/host/core/interface.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Scene {
  WildholdObj* obj = nullptr;
  INode* node = nullptr;
};

// A fresh scene: the block's nodes and a plant object on them, in "Mesh, always"
// so the full mesh is built.
Scene MakeScene(const wh::TargetTriangles& block) {
  simhost::testcontrol::ResetScene();
  Interface& ip = *GetCOREInterface();
  Scene s;
  std::vector<INode*> targets = wh::app::AddTargetNodes(block, ip);
  s.obj = static_cast<WildholdObj*>(WildholdObjClassDesc.Create(FALSE));
  s.node = ip.CreateObjectNode(s.obj);
  s.obj->pblock2->Append(pb_targets, static_cast<int>(targets.size()), targets.data());
  s.obj->pblock2->SetValue(pb_plantDisplay, 0, 0);
  return s;
}

const wh::TargetTriangles& Block() { return whbench::DefaultCityBlock(); }

TimeValue FrameTime(int frame) { return frame * GetTicksPerFrame(); }

void FirstBuildMeshByStage(benchmark::State& state) {
  double measure = 0, plan = 0, grow = 0, mesh = 0;
  std::size_t triangles = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Scene s = MakeScene(Block());
    const TimeValue t = FrameTime(120);  // 20 years into the default timeline
    state.ResumeTiming();
    auto start = Clock::now();
    s.obj->MeasureSurfaces(t);
    measure += MsSince(start);
    start = Clock::now();
    s.obj->PlanGrowthIfDirty(t, s.node);
    plan += MsSince(start);
    start = Clock::now();
    s.obj->GrowToYear(t);
    grow += MsSince(start);
    start = Clock::now();
    s.node->EvalWorldState(t);  // BuildMesh: nothing left to do but the hand-over
    mesh += MsSince(start);
    triangles = static_cast<std::size_t>(s.obj->mesh.getNumFaces());
  }
  const double total = measure + plan + grow + mesh;
  const auto n = static_cast<double>(state.iterations());
  state.counters["measure_ms"] = measure / n;
  state.counters["plan_ms"] = plan / n;
  state.counters["grow_ms"] = grow / n;
  state.counters["mesh_ms"] = mesh / n;
  state.counters["measure_share"] = measure / total;
  state.counters["plan_share"] = plan / total;
  state.counters["grow_share"] = grow / total;
  state.counters["mesh_share"] = mesh / total;
  state.counters["triangles"] = static_cast<double>(triangles);
  state.counters["block_triangles"] = static_cast<double>(Block().materialIds.size());
}

// Moving the time to another year re-grows and hands over the mesh, nothing more.
void RebuildAtAnotherYear(benchmark::State& state) {
  Scene s = MakeScene(Block());
  auto start = Clock::now();
  s.node->EvalWorldState(FrameTime(120));
  const double firstMs = MsSince(start);
  double rebuild = 0;
  int frame = 120;
  for (auto _ : state) {
    frame = frame == 120 ? 240 : 120;  // 20 and 40 years
    start = Clock::now();
    s.node->EvalWorldState(FrameTime(frame));
    rebuild += MsSince(start);
  }
  const double per = rebuild / static_cast<double>(state.iterations());
  state.counters["first_build_ms"] = firstMs;
  state.counters["rebuild_ms"] = per;
  state.counters["rebuild_vs_first"] = per / firstMs;
  state.counters["triangles"] = static_cast<double>(s.obj->mesh.getNumFaces());
}

BENCHMARK(FirstBuildMeshByStage)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(RebuildAtAnotherYear)->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace
BENCHMARK_MAIN();
