// WhdBeginEnd over scenes of 10k and 100k nodes whose objects share 1k reference targets
// (materials, say): a render cycle's RenderBegin and RenderEnd. The visited marks keep
// the walk linear in the scene's size, so 100k nodes take about 10 times as long as 10k.
// The nodes lie flat under the root, as an imported city block does, and in the order
// they are allocated: the walk reads every node's lines and writes its mark, so where
// the nodes lie in memory shows in the ratio as much as the walk does.
#include "bench/ratio_reporter.h"
#include "platform/host/core/host_test_control.h"
#include "platform/host/core/interface.h"
#include "renderer/cloud_renderer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kSharedTargets = 1000;

class Shared : public ReferenceTarget {
public:
  int RenderBegin(TimeValue, ULONG) override { return ++begins; }
  int RenderEnd(TimeValue) override { return ++ends; }
  void DeleteThis() override {}  // owned by the scene below
  int begins = 0, ends = 0;
};

class Prop : public Object {
public:
  ObjectState Eval(TimeValue) override { return ObjectState(this); }
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int) override { return target; }
  void SetReference(int, RefTargetHandle r) override { target = r; }
  RefTargetHandle target = nullptr;
};

struct Scene {
  std::vector<std::unique_ptr<Shared>> shared;

  explicit Scene(int nodes) {
    simhost::testcontrol::ResetAll();
    for (int i = 0; i < kSharedTargets; ++i) shared.push_back(std::make_unique<Shared>());
    Interface* ip = GetCOREInterface();
    for (int i = 0; i < nodes; ++i) {
      auto* prop = new Prop;
      prop->ReplaceReference(0, shared[static_cast<std::size_t>(i % kSharedTargets)].get());
      ip->CreateObjectNode(prop);
    }
  }
  ~Scene() { simhost::testcontrol::ResetAll(); }
};

void BeginEndScene(benchmark::State& state) {
  const int nodes = static_cast<int>(state.range(0));
  Scene scene(nodes);
  INode* root = GetCOREInterface()->GetRootNode();
  for (auto _ : state) {
    OLCloudRenderer::WhdBeginEnd(root, 0, true);
    OLCloudRenderer::WhdBeginEnd(root, 0, false);
  }
  if (scene.shared.front()->begins != scene.shared.front()->ends) state.SkipWithError("begins and ends differ");
  state.SetItemsProcessed(state.iterations() * nodes);
}
BENCHMARK(BeginEndScene)->ArgName("nodes")->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  whbench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // Exact names sort before their longer neighbours, so the prefix finds each run.
  const double t10k = reporter.Time("BeginEndScene/nodes:10000");
  const double t100k = reporter.Time("BeginEndScene/nodes:100000");
  if (t10k > 0.0 && t100k > 0.0)
    std::printf("WhdBeginEnd: 100k nodes / 10k nodes = %.2fx the time (linear: 10)\n", t100k / t10k);
  return 0;
}
