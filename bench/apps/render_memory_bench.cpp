// Memory of `wildhold render` per plant triangle. Its stages run one after another on
// the main job's scene, each with the resident set's peak started afresh: the plants
// (measuring, planning, the grown mesh, the aged buildings), the renderer's mesh
// extraction into its cache slot, the BVH build with its temporaries, and the device
// upload (the build again, the leaf-order staging and the device copies). Each budget
// runs in a process of its own (this program run again with --stages-budget), so that
// no budget starts with what another left behind, such as the BVH build's kept buffers.
// Each stage's peak is given in bytes per plant triangle above what the process held
// before the plants, at two budgets four times apart, so that a figure that rises with
// the count shows, and split by who allocates: the deliverables' own (the plant object
// and the renderer, which a real host does not change) and the stand-ins': the
// simulated host's meshes of the plants (the mesh the plant object fills and the copy
// the host converts it to for the renderer, with its render normals), which a real
// host keeps in its own way, and the CPU backend's device copies, which a GPU keeps in
// its own memory. The whole job's peak is that of `wildhold render` itself, run as its
// own process at the most whole millions that keep it within 8 GB and at the plant
// object's default, when the machine has the memory free. Over targets from a file (a
// lawn of 0.5 m quads at two sizes) and in the smoke runs, render and playback run as
// their own processes too, with the heap's arenas bounded as under a limit, and their
// address space's peak (VmPeak, what the weighing counts) stands against what the job
// weighs them at; the lawns' difference gives the bytes per target triangle.
#include "apps/host_grow.h"
#include "apps/host_playback.h"
#include "apps/host_render.h"
#include "apps/obj_reader.h"
#include "apps/render_scene.h"
#include "bench/ratio_reporter.h"
#include "common/fork_join.h"
#include "common/proc_memory.h"
#include "engines/gpu/gpu_context.h"
#include "engines/gpu/mesh/mesh_upload.h"
#include "engines/records/render_settings.h"
#include "growth/bvh/triangle_bvh.h"
#include "platform/cuda/cuda_test_control.h"
#include "platform/host/core/interface.h"
#include "platform/host/core/notifications.h"
#include "platform/host/scene/inode.h"
#include "platform/host/scene/mesh.h"
#include "platform/host/scene/object.h"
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
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr double kSmallBudget = 2.5e6;
constexpr double kLargeBudget = 1e7;
constexpr double kObjectBudget = wh::app::kMostPlannedBudget;  // the plant object's default
// The fewest plant triangles the job plans; the whole job runs at both ends.
constexpr double kFewestBudget = 1e6;
// What a GPU with memory of its own leaves to the host: each of the plant object's
// default 25M triangles in 8 GB, where the device holds the device copies.
constexpr double kHostGoalBytesPerTriangle = 8e9 / kObjectBudget;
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

// Bytes the simulated host's mesh holds: vertices, faces, map channels (the hidden
// ones too), render vertices with their pool of extra normals, specified normals.
double HostMeshBytes(Mesh& mesh) {
  double bytes = static_cast<double>(mesh.verts.size() * sizeof(Point3) + mesh.faces.size() * sizeof(Face));
  for (int mp = -NUM_HIDDENMAPS; mp < mesh.getNumMaps(); ++mp) {
    const MeshMap& map = mesh.Map(mp);
    bytes += static_cast<double>(map.tv.size() * sizeof(UVVert) + map.tf.size() * sizeof(TVFace));
  }
  size_t pooled = 0;
  for (int i = 0; i < mesh.getNumRVerts(); ++i)
    if (mesh.getRVert(i).NormalCount() > 1) pooled += static_cast<size_t>(mesh.getRVert(i).NormalCount());
  bytes += static_cast<double>(static_cast<size_t>(mesh.getNumRVerts()) * sizeof(RVertex) + pooled * sizeof(RNormal));
  if (const MeshNormalSpec* specified = mesh.GetSpecifiedNormals())
    bytes += static_cast<double>(static_cast<size_t>(specified->GetNumNormals()) * sizeof(Point3) +
                                 static_cast<size_t>(specified->GetNumFaces()) * sizeof(MeshNormalFace));
  return bytes;
}

// Bytes per plant triangle at one budget.
struct StageFigures {
  double triangles = 0;                                   // plant triangles
  double plants = 0, extraction = 0, bvh = 0, upload = 0;  // each stage's peak above the start
  // The simulated host's meshes: the full mesh the plant object fills (from the
  // plants' render on), the copy the host converts it to for the extraction with its
  // render normals at its largest, and that copy as the extraction's peak holds it.
  double objectMesh = 0, hostCopy = 0, copyAtExtractionPeak = 0;
  double device = 0;  // device copies
};

// The figures travel from the budget's process as one line of this many numbers.
constexpr int kStageFields = 9;
std::string StageLine(const StageFigures& f) {
  char buf[400];
  std::snprintf(buf, sizeof buf, "@stages %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g\n", f.triangles,
                f.plants, f.extraction, f.bvh, f.upload, f.objectMesh, f.hostCopy, f.copyAtExtractionPeak,
                f.device);
  return buf;
}

bool ParseStageLine(const std::string& text, StageFigures& f) {
  const size_t at = text.find("@stages ");
  return at != std::string::npos &&
         std::sscanf(text.c_str() + at, "@stages %lg %lg %lg %lg %lg %lg %lg %lg %lg", &f.triangles, &f.plants,
                     &f.extraction, &f.bvh, &f.upload, &f.objectMesh, &f.hostCopy, &f.copyAtExtractionPeak,
                     &f.device) == kStageFields &&
         f.triangles > 0.0;
}

// What a stage's peak holds of the deliverables' own: less the simulated host's
// meshes it holds then, and for the upload the device copies.
double DeliverablesAt(const StageFigures& f, double StageFigures::*stage) {
  double standIns = f.objectMesh;
  if (stage == &StageFigures::extraction) standIns += f.copyAtExtractionPeak;
  if (stage == &StageFigures::upload) standIns += f.device;
  return f.*stage - standIns;
}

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

// The stages at one budget, in this process; false with the failing stage in error.
bool MeasureStages(double budget, StageFigures& out, std::string& error) {
  if (!RestartPeak()) {
    error = "the resident peak cannot be restarted on this system";
    return false;
  }
  const double start = StatusBytes("VmRSS");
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
  if (!grown) return false;
  if (!plants.targets.empty()) wh::app::AssignCityMaterials(plants.targets.front());

  // As in a render: the plant object hands over its full mesh between the
  // notifications, and the host converts it to a triangle object for the renderer.
  // Done once here, untimed, for the sizes of the host's meshes; the extraction then
  // does the same.
  BroadcastNotification(NOTIFY_PRE_RENDER);
  Object* object = plants.node->EvalWorldState(plants.t).obj;
  Object* converted = object ? object->ConvertToType(plants.t, triObjectClassID) : nullptr;
  if (converted == nullptr || converted == object) {
    BroadcastNotification(NOTIFY_POST_RENDER);
    error = "the plant object gave no triangle object";
    return false;
  }
  Mesh& copy = static_cast<TriObject*>(converted)->GetMesh();
  const double copyBytes = HostMeshBytes(copy);
  copy.buildNormals();
  const double hostCopy = HostMeshBytes(copy);
  converted->DeleteThis();
  const double objectMesh = HostMeshBytes(static_cast<SimpleObject2*>(plants.object)->mesh);

  auto scene = std::make_shared<owgpu::MeshScene>();
  malloc_trim(0);
  const double beforeExtraction = StatusBytes("VmRSS");
  const double extractionPeak = StagePeak(
      [&] { ExtractMeshScene(GetCOREInterface()->GetRootNode(), plants.t, 1, MeshSettings(), *scene); });
  // The extraction fills its normals from the copy's render normals first, and drops
  // them before its other arrays grow: its peak falls at the larger of the two
  // moments, and the copy holds its render normals at the first only.
  const double normals = static_cast<double>(scene->normals->size() * sizeof(float));
  const double kept = StatusBytes("VmRSS") - beforeExtraction;
  const double copyAtPeak = hostCopy + normals >= copyBytes + kept ? hostCopy : copyBytes;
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
  StageError failure;
  const double uploadPeak = StagePeak([&] { uploaded = owgpu::UploadMeshScene(context, *scene, &failure, nullptr); });
  if (!uploaded) error = failure.text;
  const size_t deviceBytes = cpu::testcontrol::LiveBytes() - deviceBefore;
  owgpu::FreeGpuRenderContext(&context);
  BroadcastNotification(NOTIFY_POST_RENDER);
  scene.reset();
  ClearAllCaches();
  if (!uploaded) return false;

  const double n = static_cast<double>(run.triangles);
  out.triangles = n;
  out.plants = (plantsPeak - start) / n;
  out.extraction = (extractionPeak - start) / n;
  out.bvh = (bvhPeak - start) / n;
  out.upload = (uploadPeak - start) / n;
  out.objectMesh = objectMesh / n;
  out.hostCopy = hostCopy / n;
  out.copyAtExtractionPeak = copyAtPeak / n;
  out.device = static_cast<double>(deviceBytes) / n;
  return true;
}

// Starts `args` (the program first) as a process of its own with its output, standard
// and error, into outPath (or nowhere); false when it could not be started.
bool Spawn(std::vector<std::string> args, const std::string& outPath, pid_t& pid) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.empty() ? "/dev/null" : outPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  const int spawned = posix_spawn(&pid, args.front().c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0;
}

// Runs `args` as Spawn starts them and waits for the process; false when it did not
// run or failed. Its resident peak from the system's accounting of the finished
// child, and its time.
bool RunProcess(std::vector<std::string> args, const std::string& outPath, double& peakBytes, double& seconds) {
  pid_t pid = 0;
  const auto begin = std::chrono::steady_clock::now();
  int status = 0;
  rusage usage{};
  const bool ran = Spawn(std::move(args), outPath, pid) && wait4(pid, &status, 0, &usage) == pid &&
                   WIFEXITED(status) && WEXITSTATUS(status) == 0;
  seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  peakBytes = static_cast<double>(usage.ru_maxrss) * 1024.0;
  return ran;
}

// A folder of this run's own for the processes' outputs; removed with the object.
struct ScratchDir {
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("wh_render_memory_bench." + std::to_string(getpid()));
  ScratchDir() { std::filesystem::create_directories(path); }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

constexpr const char* kStagesFlag = "--stages-budget=";

StageFigures gSmall, gLarge;

// The stages at the budget, in a process of their own.
void RenderStages(benchmark::State& state) {
  const double budget = static_cast<double>(state.range(0));
  StageFigures& out = budget < kLargeBudget ? gSmall : gLarge;
  for (auto _ : state) {
    const ScratchDir dir;
    const std::string output = (dir.path / "stages.txt").string();
    double peak = 0.0, seconds = 0.0;
    const bool ran = RunProcess({"/proc/self/exe", kStagesFlag + std::to_string(state.range(0))}, output, peak, seconds);
    std::ifstream in(output);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!ran || !ParseStageLine(text, out)) {
      // The process's last line says why.
      const size_t end = text.find_last_not_of('\n');
      const size_t line = end == std::string::npos ? std::string::npos : text.rfind('\n', end);
      const std::string why = end == std::string::npos ? "no output" : text.substr(line + 1, end - line);
      state.SkipWithError(("the stages' process failed: " + why).c_str());
      return;
    }
    state.SetIterationTime(seconds);
  }
  state.counters["triangles"] = out.triangles;
  state.counters["plants_B"] = out.plants;
  state.counters["extraction_B"] = out.extraction;
  state.counters["bvh_B"] = out.bvh;
  state.counters["upload_B"] = out.upload;
  state.counters["host_meshes_B"] = out.objectMesh + out.hostCopy;
  state.counters["device_B"] = out.device;
}
BENCHMARK(RenderStages)
    ->ArgName("budget")
    ->Arg(static_cast<int64_t>(kSmallBudget))
    ->Arg(static_cast<int64_t>(kLargeBudget))
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

struct JobFigures {
  double peak = 0.0, seconds = 0.0;
};
std::map<int64_t, JobFigures> gJobs;

// `wildhold render` at the default size and the budget, its own process.
void WholeJob(benchmark::State& state) {
  JobFigures& job = gJobs[state.range(0)];
  for (auto _ : state) {
    if (MemAvailableBytes() < kJobNeedsFreeBytes) {
      state.SkipWithError("too little memory free for the whole job");
      return;
    }
    const ScratchDir dir;
    const bool ran = RunProcess({WILDHOLD_PATH, "render", "--budget", std::to_string(state.range(0)), "--out",
                                 (dir.path / "render.png").string()},
                                "", job.peak, job.seconds);
    if (!ran) {
      job.peak = 0.0;
      state.SkipWithError("wildhold render failed");
      return;
    }
    state.SetIterationTime(job.seconds);
  }
  state.counters["peak_GB"] = job.peak * 1e-9;
}
BENCHMARK(WholeJob)
    ->ArgName("budget")
    ->Arg(static_cast<int64_t>(kFewestBudget))
    ->Arg(static_cast<int64_t>(kObjectBudget))
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// The threads of a process now, as /proc/<pid>/status counts them; 0 when unread.
unsigned ProcessThreads(const std::string& status) {
  std::ifstream in(status);
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with("Threads:")) return static_cast<unsigned>(std::strtoul(line.c_str() + 8, nullptr, 10));
  return 0;
}

// Runs `args` (the program first) as a process of its own under an address-space
// limit far above what it takes, so that its heap keeps the arenas it keeps under any
// limit, and reads its address space's peak (VmPeak) and the most threads it had
// while it runs; false when it did not run or failed. With `hardware`, the process
// believes it has that many hardware threads (the test control of the hardware
// thread count, preloaded), or fails where that control was not built.
bool RunProcessAddressPeak(const std::vector<std::string>& args, unsigned hardware, double& peakBytes,
                           double& seconds, unsigned* mostThreads = nullptr) {
  std::string command = "ulimit -v 100000000 && exec";
#if defined(WH_HARDWARE_THREADS_SHIM)
  if (hardware > 0)
    command += " env LD_PRELOAD='" WH_HARDWARE_THREADS_SHIM "' WH_TEST_HARDWARE_THREADS=" + std::to_string(hardware);
#else
  if (hardware > 0) return false;
#endif
  for (const std::string& a : args) command += " '" + a + "'";
  pid_t pid = 0;
  const auto begin = std::chrono::steady_clock::now();
  if (!Spawn({"/bin/sh", "-c", command}, "", pid)) return false;
  const std::string status = "/proc/" + std::to_string(pid) + "/status";
  uint64_t peak = 0;
  unsigned threads = 0;
  int result = 0;
  pid_t done = 0;
  while ((done = waitpid(pid, &result, WNOHANG)) == 0) {
    uint64_t now = 0;
    if (wh::ReadProcBytes(status.c_str(), "VmPeak", now)) peak = std::max(peak, now);
    threads = std::max(threads, ProcessThreads(status));
    usleep(2000);
  }
  seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  peakBytes = static_cast<double>(peak);
  if (mostThreads != nullptr) *mostThreads = threads;
  return done == pid && WIFEXITED(result) && WEXITSTATUS(result) == 0;
}

// A lawn of 0.5 m quads in rows of 1,000, `triangles` of them, as an OBJ file.
bool WriteLawn(const std::string& path, int64_t triangles) {
  constexpr int64_t kRow = 1000;
  const int64_t rows = triangles / (2 * kRow);
  std::FILE* out = std::fopen(path.c_str(), "w");
  if (out == nullptr) return false;
  for (int64_t j = 0; j <= rows; ++j)
    for (int64_t i = 0; i <= kRow; ++i)
      std::fprintf(out, "v %g %g 0\n", 0.5 * static_cast<double>(i), 0.5 * static_cast<double>(j));
  std::fputs("usemtl 39\n", out);
  for (int64_t j = 0; j < rows; ++j)
    for (int64_t i = 0; i < kRow; ++i) {
      const int64_t a = j * (kRow + 1) + i + 1;
      std::fprintf(out, "f %lld %lld %lld %lld\n", static_cast<long long>(a), static_cast<long long>(a + 1),
                   static_cast<long long>(a + kRow + 2), static_cast<long long>(a + kRow + 1));
    }
  return std::fclose(out) == 0;
}

constexpr std::array<const char*, 2> kCommands{"render", "playback"};
// The frame of the runs over the lawns (render's; the window opens at its size).
constexpr int kLawnWidth = 160, kLawnHeight = 90;

struct WeighedJob {
  double peak = 0.0, weighed = 0.0, seconds = 0.0, targets = 0.0;
  unsigned threads = 0, weighedThreads = 0;  // the most the process had beside its main thread; as weighed
};
std::map<std::pair<int64_t, int64_t>, WeighedJob> gTargetJobs;  // by command and target triangles
std::map<std::pair<int64_t, int64_t>, WeighedJob> gSmokeJobs;   // by command and faked hardware threads

// What the job weighs a run of `command` at before any work; the scene's threads as
// the run counts them on `hardware` hardware threads.
double Weighed(int64_t command, wh::app::SceneWeight scene, unsigned hardware, double plants, int width, int height) {
  scene.threads = wh::app::SceneRunThreads(hardware, 0);
  wh::app::RenderOptions options;
  options.width = width;
  options.height = height;
  const wh::app::FrameWeight frame =
      command == 0 ? wh::app::FrameWeight{.width = width, .height = height} : wh::app::WindowFrame(options);
  return wh::app::RenderRunBytes(scene, plants, frame);
}

// `wildhold render` or `playback` over a lawn from a file, at the fewest plant triangles.
void JobOverTargets(benchmark::State& state) {
  WeighedJob& job = gTargetJobs[{state.range(0), state.range(1)}];
  for (auto _ : state) {
    const ScratchDir dir;
    const std::string lawn = (dir.path / "lawn.obj").string();
    wh::TargetTriangles targets;
    wh::app::LocalOrigin origin;
    std::string error;
    bool refused = false;
    if (!WriteLawn(lawn, state.range(1)) || !wh::app::ReadTargets(lawn, targets, origin, error, refused)) {
      state.SkipWithError(("the lawn: " + error).c_str());
      return;
    }
    const wh::app::GrowOptions grow;
    const wh::app::SceneWeight scene{
        wh::app::kTargetsRunBytes,
        wh::app::WeighTargets(lawn, targets, grow.unitsPerMetre, grow.pointsPerSqMetre, grow.maxPoints)};
    targets = wh::TargetTriangles{};
    const bool ran = RunProcessAddressPeak(
        {WILDHOLD_PATH, kCommands[static_cast<size_t>(state.range(0))], "--targets", lawn, "--budget",
         std::to_string(static_cast<int64_t>(kFewestBudget)), "--width", std::to_string(kLawnWidth), "--height",
         std::to_string(kLawnHeight), "--samples", "1", "--out", (dir.path / "out.png").string()},
        0, job.peak, job.seconds);
    if (!ran) {
      job.peak = 0.0;
      state.SkipWithError("wildhold failed over the lawn");
      return;
    }
    job.targets = scene.targets.triangles;
    job.weighed = Weighed(state.range(0), scene, wh::HardwareThreadCount(), kFewestBudget, kLawnWidth, kLawnHeight);
    state.SetIterationTime(job.seconds);
  }
  state.counters["peak_GB"] = job.peak * 1e-9;
}
BENCHMARK(JobOverTargets)
    ->ArgNames({"playback", "targets"})
    ->Args({0, 500000})
    ->Args({0, 1000000})
    ->Args({1, 500000})
    ->Args({1, 1000000})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// `wildhold render --smoke` or `playback --smoke`, on the machine's hardware threads
// and as a machine of 64, whose pools start a thread per hardware thread, 31 at most.
void SmokeJob(benchmark::State& state) {
  const auto faked = static_cast<unsigned>(state.range(1));
  WeighedJob& job = gSmokeJobs[{state.range(0), state.range(1)}];
  for (auto _ : state) {
    const ScratchDir dir;
    unsigned threads = 0;
    if (!RunProcessAddressPeak({WILDHOLD_PATH, kCommands[static_cast<size_t>(state.range(0))], "--smoke", "--out",
                                (dir.path / "out.png").string()},
                               faked, job.peak, job.seconds, &threads)) {
      job.peak = 0.0;
      state.SkipWithError("wildhold failed its smoke run");
      return;
    }
    const unsigned hardware = faked > 0 ? faked : wh::HardwareThreadCount();
    job.threads = threads > 0 ? threads - 1 : 0;
    job.weighedThreads = wh::app::SceneRunThreads(hardware, 0);
    job.weighed = Weighed(state.range(0), wh::app::SceneWeight{wh::app::kSmokeRunBytes, {}}, hardware, kFewestBudget,
                          64, 36);
    state.SetIterationTime(job.seconds);
  }
  state.counters["peak_GB"] = job.peak * 1e-9;
  state.counters["threads"] = job.threads;
}
BENCHMARK(SmokeJob)
    ->ArgNames({"playback", "hardware"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 64})
    ->Args({1, 64})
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
  // A budget's process: its stages' figures on standard output, nothing else.
  if (argc == 2 && std::strncmp(argv[1], kStagesFlag, std::strlen(kStagesFlag)) == 0) {
    StageFigures figures;
    std::string error;
    if (!MeasureStages(std::atof(argv[1] + std::strlen(kStagesFlag)), figures, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    std::fputs(StageLine(figures).c_str(), stdout);
    return 0;
  }

  whbench::RatioReporter reporter;
  if (!whbench::RunWithRatios(argc, argv, reporter)) return 1;
  if (gSmall.triangles > 0.0 && gLarge.triangles > 0.0) {
    std::printf("bytes per plant triangle, %.2fM and %.2fM plant triangles, each budget in a process of its own\n",
                gSmall.triangles * 1e-6, gLarge.triangles * 1e-6);
    std::printf("  peaks above the start, the deliverables' own (apart from the host's meshes and the device "
                "copies):\n");
    const struct {
      const char* stage;
      double StageFigures::*figure;
    } stages[] = {
        {"plants", &StageFigures::plants},
        {"mesh extraction", &StageFigures::extraction},
        {"BVH build", &StageFigures::bvh},
        {"device upload", &StageFigures::upload},
    };
    for (const auto& s : stages) {
      const double small = DeliverablesAt(gSmall, s.figure), large = DeliverablesAt(gLarge, s.figure);
      std::printf("    %-32s %6.0f  %6.0f  (whole peak %.0f  %.0f)\n", s.stage, small, large, gSmall.*s.figure,
                  gLarge.*s.figure);
      whbench::PrintRow(std::string("wildhold render, ") + s.stage +
                            ": the deliverables' share of its peak (a real host does not change it), bytes per plant "
                            "triangle at a budget of 10M against 2.5M",
                        Bytes(large), Bytes(small), small / large, whbench::AtLeast(1.0, " (not rising)"));
    }
    const auto hostMeshes = [](const StageFigures& f) { return f.objectMesh + f.hostCopy; };
    std::printf("  the stand-ins' own:\n");
    std::printf("    %-32s %6.0f  %6.0f\n", "simulated host's plant meshes", hostMeshes(gSmall), hostMeshes(gLarge));
    std::printf("      %-30s %6.0f  %6.0f\n", "the plant object's full mesh", gSmall.objectMesh, gLarge.objectMesh);
    std::printf("      %-30s %6.0f  %6.0f\n", "the host's converted copy", gSmall.hostCopy, gLarge.hostCopy);
    std::printf("    %-32s %6.0f  %6.0f\n", "device copies", gSmall.device, gLarge.device);
    whbench::PrintRow("wildhold render, the simulated host's meshes of the plants (the full mesh the plant object "
                      "fills, the host's converted copy with its render normals; a real host keeps its own in its own "
                      "way): bytes per plant triangle at a budget of 10M against 2.5M",
                      Bytes(hostMeshes(gLarge)), Bytes(hostMeshes(gSmall)), hostMeshes(gSmall) / hostMeshes(gLarge),
                      whbench::AtLeast(1.0, " (not rising)"));
    whbench::PrintRow("wildhold render, the device copies of the geometry (host memory on the CPU backend; a GPU keeps "
                      "them in its own): bytes per plant triangle at a budget of 10M against 2.5M",
                      Bytes(gLarge.device), Bytes(gSmall.device), gSmall.device / gLarge.device,
                      whbench::AtLeast(1.0, " (not rising)"));
    // Where a GPU holds the device copies in its own memory, the host's peak is the
    // largest stage without them.
    const auto hostPeak = [](const StageFigures& f) {
      return std::max({f.plants, f.extraction, f.bvh, f.upload - f.device});
    };
    std::printf("  host peak apart from the device copies %6.0f  %6.0f\n", hostPeak(gSmall), hostPeak(gLarge));
    whbench::PrintRow("wildhold render, the host's peak apart from the device copies (the simulated host's meshes "
                      "included): bytes per plant triangle at a budget of 10M against 8 GB over 25M",
                      Bytes(hostPeak(gLarge)), Bytes(kHostGoalBytesPerTriangle),
                      kHostGoalBytesPerTriangle / hostPeak(gLarge), whbench::AtLeast(1.0));
  }
  for (const auto& [budget, job] : gJobs) {
    if (!(job.peak > 0.0)) continue;
    const double millions = static_cast<double>(budget) * 1e-6;
    std::printf("wildhold render at a budget of %.0fM: peak %.2f GB in %.0f s\n", millions, job.peak * 1e-9,
                job.seconds);
    // The job plans its budget by this weighing, so it must not weigh less than it takes.
    const wh::app::RenderOptions size;  // the job's default frame
    const double weighed = Weighed(0, wh::app::SceneWeight{}, wh::HardwareThreadCount(), static_cast<double>(budget),
                                   size.width, size.height);
    char measure[240];
    std::snprintf(measure, sizeof measure,
                  "wildhold render at %.0fM plant triangles, whole job's peak resident memory (the simulated host's "
                  "and the device copies included) against what the job weighs it at before any work",
                  millions);
    whbench::PrintRow(measure, Gigabytes(job.peak), Gigabytes(weighed), weighed / job.peak,
                      "at least 1.0x (weighed no lower)");
  }
  for (const auto& [key, job] : gTargetJobs) {
    if (!(job.peak > 0.0)) continue;
    const char* command = kCommands[static_cast<size_t>(key.first)];
    std::printf("wildhold %s over a lawn of %.0f target triangles: address space's peak %.2f GB in %.0f s\n", command,
                job.targets, job.peak * 1e-9, job.seconds);
    char measure[240];
    std::snprintf(measure, sizeof measure,
                  "wildhold %s over a lawn of %.1fM target triangles from a file at 1M plant triangles, the address "
                  "space's peak against what the job weighs it at before any work",
                  command, job.targets * 1e-6);
    whbench::PrintRow(measure, Gigabytes(job.peak), Gigabytes(job.weighed), job.weighed / job.peak,
                      "at least 1.0x (weighed no lower)");
    // The lawns' difference: what each target triangle adds, with its sample.
    const auto smaller = gTargetJobs.find({key.first, 500000});
    if (key.second == 1000000 && smaller != gTargetJobs.end() && smaller->second.peak > 0.0) {
      const double added = (job.peak - smaller->second.peak) / (job.targets - smaller->second.targets);
      const double weight = static_cast<double>(wh::app::kTargetTriangleBytes + wh::app::kTargetSampleBytes);
      std::printf("  %.0f bytes per target triangle with its sample, weighed at %.0f\n", added, weight);
      std::snprintf(measure, sizeof measure,
                    "wildhold %s, what a target triangle with its sample adds to the peak, from lawns of 0.5M to 1M, "
                    "against its weight",
                    command);
      whbench::PrintRow(measure, Bytes(added), Bytes(weight), weight / added, "at least 1.0x (weighed no lower)");
    }
  }
  for (const auto& [key, job] : gSmokeJobs) {
    if (!(job.peak > 0.0)) continue;
    const std::string run = std::string("wildhold ") + kCommands[static_cast<size_t>(key.first)] + " --smoke" +
                            (key.second > 0 ? " on " + std::to_string(key.second) + " hardware threads" : "");
    std::printf("%s: address space's peak %.2f GB in %.0f s, %u threads beside the main one (weighed %u)\n",
                run.c_str(), job.peak * 1e-9, job.seconds, job.threads, job.weighedThreads);
    whbench::PrintRow(run + ", the address space's peak against what the job weighs it at before any work",
                      Gigabytes(job.peak), Gigabytes(job.weighed), job.weighed / job.peak,
                      "at least 1.0x (weighed no lower)");
    whbench::PrintRow(run + ", the threads it starts beside its main thread against the threads it weighs",
                      std::to_string(job.threads), std::to_string(job.weighedThreads),
                      static_cast<double>(job.weighedThreads) / std::max(job.threads, 1u),
                      "at least 1.0x (weighed no fewer)");
  }
  return 0;
}
