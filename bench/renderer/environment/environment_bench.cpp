// The environment analysis: the 2048 x 1024 bake on 1 thread against 16 (the
// same image either way), and a call that the 96-sample fingerprint answers
// from the cache against a full bake.
#include "bench/ratio_reporter.h"
#include "platform/host/core/host_test_control.h"
#include "platform/host/core/interface.h"
#include "renderer/environment/environment.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

namespace tc = simhost::testcontrol;

// A sky: a gradient from the horizon up, with a small bright sun. Unlike the
// test controls' maps it counts nothing, so its threads share no memory.
class SkyMap : public Texmap {
public:
  AColor EvalColor(ShadeContext& sc) override {
    const Point3 d = sc.V();
    const float up = std::max(d.z, 0.0f);
    const float glow = std::pow(std::max(DotProd(d, sun_), 0.0f), 512.0f) * 200.0f;
    return AColor(0.3f + 0.2f * up + glow, 0.45f + 0.25f * up + glow, 0.7f + 0.3f * up + glow, 1.0f);
  }
  RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage, BOOL) override {
    return REF_SUCCEED;
  }

private:
  Point3 sun_ = Point3(0.3f, 0.2f, 0.93f).Normalize();
};

struct SkyScene {
  SkyMap map;
  SkyScene() {
    tc::ResetAll();
    GetCOREInterface()->SetEnvironmentMap(&map);
  }
  ~SkyScene() {
    GetCOREInterface()->SetEnvironmentMap(nullptr);
    ResetEnvironmentCache();
    tc::ResetAll();
  }
};

void EnvironmentBake(benchmark::State& state) {
  SkyScene scene;
  const auto threads = static_cast<unsigned>(state.range(0));
  for (auto _ : state) {
    ResetEnvironmentCache();
    benchmark::DoNotOptimize(AnalyseEnvironment(0, threads));
  }
  state.SetItemsProcessed(state.iterations() * kEnvWidth * kEnvHeight);
}
BENCHMARK(EnvironmentBake)->ArgName("threads")->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

void EnvironmentCacheHit(benchmark::State& state) {
  SkyScene scene;
  AnalyseEnvironment(0);
  for (auto _ : state) benchmark::DoNotOptimize(AnalyseEnvironment(0));
}
BENCHMARK(EnvironmentCacheHit)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  whbench::RatioReporter reporter;
  if (!whbench::RunWithRatios(argc, argv, reporter)) return 1;
  const double one = reporter.Time("EnvironmentBake/threads:1/");
  const double sixteen = reporter.Time("EnvironmentBake/threads:16/");
  const double hit = reporter.Time("EnvironmentCacheHit");
  // Times are in each run's own unit: milliseconds for the bakes, microseconds for the hit.
  if (one > 0.0 && sixteen > 0.0)
    std::printf("environment bake: 1 thread / 16 threads = %.2fx the time\n", one / sixteen);
  if (sixteen > 0.0 && hit > 0.0)
    std::printf("environment: full bake on 16 threads / fingerprint hit = %.0fx the time\n", sixteen * 1000.0 / hit);
  return 0;
}
