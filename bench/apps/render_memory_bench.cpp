// Memory of `wildhold render` per plant triangle. Its stages run here one after
// another on the main job's scene, each with the resident set's peak started afresh:
// the plants (measuring, planning, the grown mesh and the host mesh the plant object
// hands over, the aged buildings), the renderer's mesh extraction into its cache slot,
// the BVH build with its temporaries, and the device upload (the build again, the
// leaf-order staging and the device copies, which on the CPU backend are host memory
// and are also counted on their own). Each stage's peak is given in bytes per plant
// triangle above what the process held before the plants, at two budgets four times
// apart, so that a figure that rises with the count shows. The whole job's peak is
// that of `wildhold render` itself, run as its own process at its default budget and at
// the plant object's, when the machine has the memory free. On the CPU backend the
// device copies are host memory; the host's peak apart from them is printed too.
#include "apps/host_grow.h"
#include "apps/host_render.h"
#include "apps/render_scene.h"
#include "bench/ratio_reporter.h"
#include "common/proc_memory.h"
#include "engines/gpu/gpu_context.h"
#include "engines/gpu/mesh/mesh_upload.h"
#include "engines/records/render_settings.h"
#include "growth/bvh/triangle_bvh.h"
#include "platform/cuda/cuda_test_control.h"
#include "platform/host/core/interface.h"
#include "platform/host/core/notifications.h"
#include "renderer/mesh/mesh_extract.h"
#include "renderer/scene_caches.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr double kSmallBudget = 2.5e6;
constexpr double kLargeBudget = 1e7;
constexpr double kObjectBudget = 2.5e7;  // the plant object's default
constexpr double kJobGoalBytes = 8e9;
// The same goal per plant triangle for the host alone, where a GPU keeps the device
// copies in its own memory.
constexpr double kHostGoalBytesPerTriangle = kJobGoalBytes / kObjectBudget;
// The whole job runs only with this much memory free beside it.
constexpr double kJobNeedsFreeBytes = 14e9;

// A figure of /proc/self/status in bytes ("VmHWM", "VmRSS"); 0 when it cannot be read.
double StatusBytes(const char* key) { return static_cast<double>(wh::ProcessStatusBytes(key)); }

double MemAvailableBytes() {
  uint64_t bytes = 0;
  return wh::AvailableMemoryBytes(bytes) ? static_cast<double>(bytes) : 0.0;
}

// Gives freed heap back to the system and starts the resident peak afresh from what
// is resident now; false where the system keeps no resettable peak.
bool RestartPeak() {
  malloc_trim(0);
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
}

// The resident set's peak while `stage` runs.
double StagePeak(const std::function<void()>& stage) {
  RestartPeak();
  stage();
  return StatusBytes("VmHWM");
}

struct StageFigures {
  double plants = 0, extraction = 0, bvh = 0, upload = 0;  // bytes per plant triangle above the start
  double device = 0;                                      // device bytes per plant triangle
  double triangles = 0;                                   // plant triangles
};
StageFigures gSmall, gLarge;

wh::app::GrowOptions JobGrowOptions(double budget) {
  wh::app::GrowOptions options;
  options.budget = budget;
  options.age = true;
  options.block.shopWindows = true;
  options.block.tower = true;
  options.keepMesh = false;
  return options;
}

// The render job's settings of the mesh: the renderer's defaults.
RenderSettings MeshSettings() {
  RenderSettings s;
  InitRenderSettings(&s);
  return s;
}

void RenderStages(benchmark::State& state) {
  const double budget = static_cast<double>(state.range(0));
  StageFigures& out = budget < kLargeBudget ? gSmall : gLarge;
  for (auto _ : state) {
    if (!RestartPeak()) {
      state.SkipWithError("the resident peak cannot be restarted on this system");
      return;
    }
    const double start = StatusBytes("VmRSS");
    std::string error;
    wh::app::HostSession session;
    wh::app::GrowRun run;
    wh::app::HostGrowRun host;
    wh::app::PlantScene plants;
    const wh::app::GrowOptions options = JobGrowOptions(budget);
    bool grown = false;
    const double plantsPeak = StagePeak([&] {
      grown = wh::app::SetUpPlantScene(options, WILDHOLD_PLUGIN_PATH, session, run, host, plants, error) &&
              wh::app::GrowPlantScene(options, plants, run, host, error);
    });
    if (!grown) {
      state.SkipWithError(error.c_str());
      return;
    }
    if (!plants.targets.empty()) wh::app::AssignCityMaterials(plants.targets.front());

    // As in a render: the plant object hands over its full mesh between the notifications.
    BroadcastNotification(NOTIFY_PRE_RENDER);
    auto scene = std::make_shared<owgpu::MeshScene>();
    const double extractionPeak = StagePeak(
        [&] { ExtractMeshScene(GetCOREInterface()->GetRootNode(), plants.t, 1, MeshSettings(), *scene); });
    const double bvhPeak = StagePeak([&] {
      std::vector<whbvh::BNode> nodes;
      std::vector<int32_t> order;
      whbvh::BvhBuild(*scene->positions, nodes, order);
      benchmark::DoNotOptimize(nodes.data());
    });
    owgpu::GpuRenderContext context;
    owgpu::InitGpuRenderContext(&context);
    const size_t deviceBefore = cpu::testcontrol::LiveBytes();
    bool uploaded = false;
    const double uploadPeak = StagePeak([&] { uploaded = owgpu::UploadMeshScene(context, *scene, &error, nullptr); });
    const size_t deviceBytes = cpu::testcontrol::LiveBytes() - deviceBefore;
    owgpu::FreeGpuRenderContext(&context);
    BroadcastNotification(NOTIFY_POST_RENDER);
    scene.reset();
    ClearAllCaches();
    if (!uploaded) {
      state.SkipWithError(error.c_str());
      return;
    }

    const double n = static_cast<double>(run.triangles);
    out.triangles = n;
    out.plants = (plantsPeak - start) / n;
    out.extraction = (extractionPeak - start) / n;
    out.bvh = (bvhPeak - start) / n;
    out.upload = (uploadPeak - start) / n;
    out.device = static_cast<double>(deviceBytes) / n;
  }
  state.counters["triangles"] = out.triangles;
  state.counters["plants_B"] = out.plants;
  state.counters["extraction_B"] = out.extraction;
  state.counters["bvh_B"] = out.bvh;
  state.counters["upload_B"] = out.upload;
  state.counters["device_B"] = out.device;
}
BENCHMARK(RenderStages)
    ->ArgName("budget")
    ->Arg(static_cast<int64_t>(kSmallBudget))
    ->Arg(static_cast<int64_t>(kLargeBudget))
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

struct JobFigures {
  double peak = 0.0, seconds = 0.0;
};
std::map<int64_t, JobFigures> gJobs;

// `wildhold render` at the default size and the budget, its own process; its peak from
// the system's accounting of the finished child.
void WholeJob(benchmark::State& state) {
  JobFigures& job = gJobs[state.range(0)];
  for (auto _ : state) {
    if (MemAvailableBytes() < kJobNeedsFreeBytes) {
      state.SkipWithError("too little memory free for the whole job");
      return;
    }
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "wh_render_memory_bench";
    std::filesystem::create_directories(dir);
    const std::string out = (dir / "render.png").string();
    const std::string budget = std::to_string(state.range(0));
    std::vector<std::string> args = {WILDHOLD_PATH, "render", "--budget", budget, "--out", out};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const auto begin = std::chrono::steady_clock::now();
    const int spawned = posix_spawn(&pid, WILDHOLD_PATH, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    const bool ran = spawned == 0 && wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) &&
                     WEXITSTATUS(status) == 0;
    job.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    std::filesystem::remove_all(dir);
    if (!ran) {
      state.SkipWithError("wildhold render failed");
      return;
    }
    job.peak = static_cast<double>(usage.ru_maxrss) * 1024.0;
    state.SetIterationTime(job.seconds);
  }
  state.counters["peak_GB"] = job.peak * 1e-9;
}
BENCHMARK(WholeJob)
    ->ArgName("budget")
    ->Arg(static_cast<int64_t>(wh::app::kDefaultRenderBudget))
    ->Arg(static_cast<int64_t>(kObjectBudget))
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

std::string Bytes(double b) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.0f B", b);
  return buf;
}

std::string Gigabytes(double b) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f GB", b * 1e-9);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  whbench::RatioReporter reporter;
  if (!whbench::RunWithRatios(argc, argv, reporter)) return 1;
  if (gSmall.triangles > 0.0 && gLarge.triangles > 0.0) {
    std::printf("peak bytes per plant triangle above the start, %.2fM and %.2fM plant triangles:\n",
                gSmall.triangles * 1e-6, gLarge.triangles * 1e-6);
    const struct {
      const char* stage;
      double StageFigures::*figure;
    } stages[] = {
        {"plants (grown mesh and host mesh)", &StageFigures::plants},
        {"mesh extraction", &StageFigures::extraction},
        {"BVH build", &StageFigures::bvh},
        {"device upload", &StageFigures::upload},
    };
    for (const auto& s : stages) {
      const double small = gSmall.*s.figure, large = gLarge.*s.figure;
      std::printf("  %-34s %6.0f  %6.0f\n", s.stage, small, large);
      whbench::PrintRow(std::string("wildhold render, ") + s.stage +
                            ": peak bytes per plant triangle at a budget of 10M against 2.5M",
                        Bytes(large), Bytes(small), small / large, whbench::AtLeast(1.0, " (not rising)"));
    }
    std::printf("  %-34s %6.0f  %6.0f\n", "of which device memory", gSmall.device, gLarge.device);
    // Where a GPU holds the device copies in its own memory, the host's peak is the
    // largest stage without them.
    const auto hostPeak = [](const StageFigures& f) {
      return std::max({f.plants, f.extraction, f.bvh, f.upload - f.device});
    };
    std::printf("  %-34s %6.0f  %6.0f\n", "host peak apart from device memory", hostPeak(gSmall), hostPeak(gLarge));
    whbench::PrintRow("wildhold render, the host's peak apart from the device copies: bytes per plant triangle at a "
                      "budget of 10M against 8 GB over 25M",
                      Bytes(hostPeak(gLarge)), Bytes(kHostGoalBytesPerTriangle),
                      kHostGoalBytesPerTriangle / hostPeak(gLarge), whbench::AtLeast(1.0));
  }
  for (const auto& [budget, job] : gJobs) {
    if (!(job.peak > 0.0)) continue;
    const double millions = static_cast<double>(budget) * 1e-6;
    std::printf("wildhold render at a budget of %.0fM: peak %.2f GB in %.0f s\n", millions, job.peak * 1e-9,
                job.seconds);
    char measure[160];
    std::snprintf(measure, sizeof measure, "wildhold render at %s budget of %.0fM, whole job's peak resident memory",
                  budget == static_cast<int64_t>(kObjectBudget) ? "the plant object's default" : "its default",
                  millions);
    whbench::PrintRow(measure, Gigabytes(job.peak), Gigabytes(kJobGoalBytes), kJobGoalBytes / job.peak,
                      "at most 8 GB (at least 1.0x)");
  }
  return 0;
}
