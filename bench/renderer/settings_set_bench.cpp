// whdSet with the render setup open against closed: every setting changed by name
// refreshes each open settings rollout (the whole page, its statistics lines
// included), so a script that sets many values pays for the open pages.
#include "bench/ratio_reporter.h"
#include "engines/records/render_settings.h"
#include "platform/host/core/host_test_control.h"
#include "platform/host/render/render_setup_test_control.h"
#include "platform/host/script/script_test_control.h"
#include "renderer/cloud_renderer.h"
#include "renderer/script_functions.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

void SetByName(benchmark::State& state) {
  simhost::testcontrol::ResetAll();
  InitRenderSettings(&GlobalRenderSettings());
  OLCloudRenderer renderer;
  std::unique_ptr<simhost::testcontrol::RenderSetup> setup;
  if (state.range(0)) setup = std::make_unique<simhost::testcontrol::RenderSetup>(renderer);
  Value* args[2] = {new String(L"exposure"), new Float(1.0f)};
  auto* value = static_cast<Float*>(args[1]);
  for (auto _ : state) {
    value->value = value->value < 32.0f ? value->value * 1.5f : 1.0f;
    benchmark::DoNotOptimize(WhdSet(args, 2));
  }
  state.SetItemsProcessed(state.iterations());
  setup.reset();
  simhost::testcontrol::ResetAll();
}
BENCHMARK(SetByName)->ArgName("pages")->Arg(0)->Arg(7)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  whbench::RatioReporter reporter;
  if (!whbench::RunWithRatios(argc, argv, reporter)) return 1;
  const double closed = reporter.Time("SetByName/pages:0");
  const double open = reporter.Time("SetByName/pages:7");
  if (closed > 0.0 && open > 0.0)
    std::printf("whdSet: seven pages open / none open = %.0fx the time\n", open / closed);
  return 0;
}
