// `wildhold render` on the CPU backend: the render cycle of the main job's scene at
// 640 x 360 with the device backend's launches on one thread against all, and at
// 1920 x 1080 the renderer's own share of its Render (the scene walk, the mesh
// extraction and the finish into the bitmaps) against the engine's (grid bake and
// passes). Each run grows and ages the block first; only the render cycle is timed.
#include "apps/host_render.h"
#include "bench/ratio_reporter.h"
#include "common/fork_join.h"

#include <cstdio>
#include <string>

namespace {

const wh::app::RenderPlugins kPlugins{WILDHOLD_PLUGIN_PATH, RENDERER_PLUGIN_PATH, CLOUD_PRODUCT_PATH};

// The main job's options at a size.
wh::app::RenderOptions MainJob(int width, int height, unsigned threads) {
  wh::app::RenderOptions options;
  options.grow.block.shopWindows = true;
  options.grow.block.tower = true;
  options.width = width;
  options.height = height;
  options.threads = threads;
  return options;
}

wh::app::HostRenderRun Render(benchmark::State& state, const wh::app::RenderOptions& options) {
  wh::app::HostRenderRun run;
  std::string error;
  if (!wh::app::RunRenderOnHost(options, kPlugins, run, error)) state.SkipWithError(error.c_str());
  return run;
}

void MainJobRender(benchmark::State& state) {
  const auto threads = static_cast<unsigned>(state.range(0));
  for (auto _ : state) {
    const wh::app::HostRenderRun run = Render(state, MainJob(640, 360, threads));
    state.SetIterationTime(run.renderMs / 1000.0);
  }
}
BENCHMARK(MainJobRender)->ArgName("threads")->Arg(1)->Arg(0)->Iterations(1)->UseManualTime()->Unit(
    benchmark::kMillisecond);

double gOwnMs = 0.0, gEngineMs = 0.0;

void RenderShare(benchmark::State& state) {
  for (auto _ : state) {
    const wh::app::HostRenderRun run = Render(state, MainJob(1920, 1080, 0));
    const RenderRecord& r = run.render;
    gOwnMs = r.gatherMs + r.extractionMs + r.environmentMs + r.finishMs;
    gEngineMs = r.bakeMs + r.passesMs;
    state.SetIterationTime(run.renderMs / 1000.0);
    state.counters["own_ms"] = gOwnMs;
    state.counters["engine_ms"] = gEngineMs;
  }
}
BENCHMARK(RenderShare)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  whbench::RatioReporter reporter;
  if (!whbench::RunWithRatios(argc, argv, reporter)) return 1;
  const double one = reporter.Time("MainJobRender/threads:1/");
  const double all = reporter.Time("MainJobRender/threads:0/");
  if (one > 0.0 && all > 0.0) {
    std::printf("main job render 640 x 360: 1 thread / all threads = %.2fx the time\n", one / all);
    whbench::PrintRow("main job render at 640 x 360, " + std::to_string(wh::HardwareThreadCount()) +
                          " launch threads against 1",
                      whbench::Ms(all), whbench::Ms(one), one / all,
                      whbench::AtLeast(0.5 * wh::HardwareThreadCount(), " (0.5 per thread)"));
  }
  if (gOwnMs > 0.0 && gEngineMs > 0.0) {
    std::printf("Render at 1920 x 1080: own share %.0f ms, engine %.0f ms (%.1f%%)\n", gOwnMs, gEngineMs,
                100.0 * gOwnMs / gEngineMs);
    whbench::PrintRow("Render's own share at 1920 x 1080 (walk, extraction, finish) against the engine's",
                      whbench::Ms(gOwnMs), whbench::Ms(gEngineMs), gEngineMs / gOwnMs,
                      whbench::AtLeast(10.0, " (a tenth of the engine's time at most)"));
  }
  return 0;
}
