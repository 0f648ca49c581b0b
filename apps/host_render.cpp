#include "apps/host_render.h"

#include "apps/growth_pipeline.h"
#include "apps/obj_reader.h"
#include "apps/render_scene.h"
#include "common/fork_join.h"
#include "common/wide_format.h"
#include "engines/finish/host_bitmaps.h"
#include "platform/cuda/runtime.h"
#include "platform/host/core/host_test_control.h"
#include "platform/host/core/interface.h"
#include "platform/host/core/plugin_loader.h"
#include "platform/host/render/bitmap.h"
#include "platform/host/render/render_cycle.h"
#include "renderer/cloud_renderer.h"

#include <chrono>
#include <cstdio>
#include <new>

#if !defined(WH_CUDA_RUNTIME)
#include "platform/cuda/cuda_test_control.h"
#endif

namespace wh::app {
namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The cloud deck: wide enough to fill the sky the camera sees, centred ahead of it so
// that the cumulus nearest the line of sight stands over the roofs it frames.
constexpr float kCloudSide = 16000.0f;
constexpr float kCloudAhead = 1500.0f;
constexpr float kCloudBase = 700.0f;
constexpr float kCloudHeight = 800.0f;
constexpr int kEngineAuto = 0;
constexpr int kEngineCpu = 2;
constexpr int kBackgroundSky = 1;
constexpr int kThicknessKind = 9;
constexpr int kRawDepthKind = 11;

// The host's progress display of the render, handed on to the job's bar.
class BarProgress : public RendProgressCallback {
public:
  BarProgress(const RenderProgress& bar, ProgressLine* line) : bar_(bar), line_(line) {}
  void SetTitle(const MCHAR* title) override {
    title_ = title ? wh::Narrow(title) : std::string();
    // Until the first pass reports, the stage shows by name: the grids build first.
    if (line_ && !barShown_) line_->Begin("wildhold: " + title_ + " (building the grids)...");
  }
  int Progress(int done, int total) override {
    if (!barShown_ && line_) line_->End();
    barShown_ = true;
    if (bar_) bar_(title_, done, total);
    return RENDPROG_CONTINUE;
  }

private:
  const RenderProgress& bar_;
  ProgressLine* line_;
  std::string title_;
  bool barShown_ = false;
};

// The renderer's settings for the job: its engine and samples, the sky behind the
// scene, grids the CPU backend bakes in seconds and, with lightning, a strike in the
// frame.
RenderSettings JobSettings(const RenderOptions& options) {
  RenderSettings s;
  InitRenderSettings(&s);
  s.engine = options.cpuEngine ? kEngineCpu : kEngineAuto;
  s.aa = options.samples;
  s.background = kBackgroundSky;
  s.gridMillions = options.gridMillions;
  s.farMillions = options.gridMillions;
  if (options.lightning) s.ltMode = 1;  // a strike in every frame, so the still has one
  return s;
}

// The renderer's record of its last Render. The deliverable is this program's own
// build, so the record reads as declared; its type information stays inside the
// deliverable, so the read goes unchecked by the vptr sanitizer.
__attribute__((no_sanitize("vptr"))) RenderRecord ReadRenderRecord(Renderer* renderer) {
  return static_cast<OLCloudRenderer*>(renderer)->lastRender;
}

// The cloud product and the renderer into the session, and the render scene around
// the grown plants.
bool SetUpRenderScene(const RenderOptions& options, const RenderPlugins& plugins, HostSession& session,
                      const RenderSceneRun& run, RenderScene& scene, RendererPtr& renderer, std::string& error) {
  Interface& ip = *GetCOREInterface();
  // The cloud product first: the renderer, unloaded before it, may still hand back its grids.
  if (!session.Load(plugins.cloud, error)) {
    error = "loading the cloud product: " + error;
    return false;
  }
  if (!session.Load(plugins.renderer, error)) {
    error = "loading the renderer: " + error;
    return false;
  }
  const CameraView view =
      DefaultCameraView(run.grow.targets, options.grow.targetsPath.empty() ? &options.grow.block : nullptr);
  scene.camera = AddRenderCamera(view, kRenderCameraFov, ip);
  if (!AddSkyHelper(run.grow.targets, options.lightning, ip)) {
    error = "the renderer's plug-in offers no sky helper";
    return false;
  }
  if (!AddCloudAhead(view, kCloudAhead, kCloudSide, kCloudBase, kCloudHeight, ip)) {
    error = "the cloud product offers no cloud object";
    return false;
  }
  renderer = CreateRenderer(JobSettings(options), ip, error);
  scene.renderer = renderer.get();
  return renderer != nullptr;
}

// What a render or playback run can lower: "grow fewer plants (...), give fewer target
// triangles (--targets) or a smaller render (--width, --height)".
std::string LowerInScene(const RenderOptions& options, const FrameWeight& frame) {
  const std::string plants = options.grow.budget > kMinHostGrowBudget ? "a lower --budget or an earlier --year"
                                                                       : "an earlier --year";
  return "grow fewer plants (" + plants + ")" +
         (options.grow.targetsPath.empty() ? "" : ", give fewer target triangles (--targets)") + " or a smaller " +
         frame.name + " (--width, --height)";
}

}  // namespace

bool SceneHasMeshes(const RenderSceneRun& run) {
  return !run.grow.targets.triangles.empty() || run.grow.triangles > 0;
}

std::string DrawnOnTheCpuEngine(const std::string& gpuError) {
  return "drawn on the CPU engine, which draws no meshes, " +
         (gpuError.empty() ? std::string("as there is no CUDA device") : "after the GPU failed: " + gpuError);
}

std::string WhatToLower(const StageError& cause, const RenderOptions& options, const RenderSceneRun& run,
                        const FrameWeight& frame) {
  if (!cause.outOfMemory) return std::string();
  char size[64];
  std::snprintf(size, sizeof size, "%d x %d", frame.width, frame.height);
  return ". It holds " + Count(run.grow.targets.materialIds.size()) + " target triangles and " +
         Count(run.grow.triangles) + " plant triangles beside a " + size + " " + frame.name + ": " +
         LowerInScene(options, frame);
}

std::string WhatToLowerInScene(const RenderOptions& options, const RenderSceneRun& run, const FrameWeight& frame) {
  // The budget the run planned, once the plant object holds it.
  RenderOptions planned = options;
  if (run.host.budget > 0.0) planned.grow.budget = run.host.budget;
  // Targets still being read are not yet held.
  if (run.grow.targets.materialIds.empty() || run.grow.step == RunStep::ReadingTargets)
    return ": " + LowerInScene(planned, frame);
  StageError outOfMemory;
  outOfMemory.outOfMemory = true;
  return WhatToLower(outOfMemory, planned, run, frame);
}

bool SceneWasDrawn(const RenderOptions& options, const RenderSceneRun& run, const RenderRecord& render,
                   std::string& error) {
  if (!SceneHasMeshes(run)) return true;
  const FrameWeight frame{.width = options.width, .height = options.height};
  if (render.triangles == 0) {
    error = "rendering: none of the scene's meshes reached the renderer" +
            (render.meshError.Failed() ? " (" + render.meshError.text + ")" : std::string()) +
            WhatToLower(render.meshError, options, run, frame);
    return false;
  }
  // Engine = CPU is the artist's choice of clouds, sky and sun alone.
  if (render.drawnTriangles > 0 || options.cpuEngine) return true;
  error = render.gpu ? "rendering: the GPU engine drew none of the scene's meshes"
                     : "rendering: the frame was " + DrawnOnTheCpuEngine(render.gpuError.text) +
                           WhatToLower(render.gpuError, options, run, frame);
  return false;
}

std::string WhyEnginesFailed(const StageError& failure, const StageError& gpuError, const RenderOptions& options,
                             const RenderSceneRun& run, const FrameWeight& frame) {
  const std::string words = WordsWithMemory(failure.text, failure.outOfMemory);
  std::string why;
  switch (failure.stage) {
    case RenderStage::CpuEngine: why = ": its CPU engine failed (" + words + ")"; break;
    case RenderStage::Renderer: why = ": the renderer failed (" + words + ")"; break;
    default: why = ": the GPU failed (" + words + ")"; break;
  }
  // The CPU engine drew in place of a failing GPU: the GPU's cause may be the first.
  const bool afterGpu = failure.stage == RenderStage::CpuEngine && gpuError.Failed();
  if (afterGpu) why += " after the GPU failed (" + WordsWithMemory(gpuError.text, gpuError.outOfMemory) + ")";
  const StageError& cause = !failure.outOfMemory && afterGpu ? gpuError : failure;
  return why + WhatToLower(cause, options, run, frame);
}

std::string WhyNoPicture(const RenderOptions& options, const RenderSceneRun& run, const RenderRecord& render) {
  if (!render.failure.Failed()) return render.prompt.empty() ? std::string() : " (" + render.prompt + ")";
  return WhyEnginesFailed(render.failure, render.gpuError, options, run,
                          FrameWeight{.width = options.width, .height = options.height});
}

bool RenderPicture(const RenderOptions& options, const RenderScene& scene, HostRenderRun& run, std::string& error,
                   ProgressLine* progress, const RenderProgress& bar) {
  run.grow.step = RunStep::Rendering;
  Interface& ip = *GetCOREInterface();
  const auto start = Clock::now();
  RenderElements elements;
  if (!AddRenderElements(options.width, options.height, ip, elements, error)) return false;
  Bitmap picture(options.width, options.height);
  BarProgress display(bar, progress);
  RenderCycle cycle;
  cycle.viewNode = scene.camera;
  cycle.output = &picture;
  cycle.progress = &display;
  cycle.params.elementMgr = elements.list.get();
  int frames = 0;
  {
    ProgressStage stage(progress, "wildhold: rendering: reading the scene...");
    frames = RunRenderCycle(*scene.renderer, cycle, {scene.t});
  }
  run.renderMs = MillisecondsSince(start);
  run.render = ReadRenderRecord(scene.renderer);
  if (frames != 1) {
    error = "rendering: the renderer wrote no picture" + WhyNoPicture(options, run, run.render);
    return false;
  }
  if (!SceneWasDrawn(options, run, run.render, error)) return false;

  const Bitmap& depth = *elements.bitmaps[kRawDepthKind];
  std::vector<BMM_Color_fl> row(static_cast<size_t>(depth.Width()));
  run.rawDepth.reserve(static_cast<size_t>(depth.Width()) * static_cast<size_t>(depth.Height()));
  for (int y = 0; y < depth.Height(); ++y) {
    depth.GetPixels(0, y, depth.Width(), row.data());
    for (const BMM_Color_fl& p : row) run.rawDepth.push_back(p.a > 0.0f ? p.r : -1.0f);
  }

  const RenderSettings settings = JobSettings(options);
  const float power = DisplayPower(settings);
  run.images.push_back(ReadBitmap(picture, "", power));
  for (int kind = 0; kind < kRenderElementKinds; ++kind)
    run.images.push_back(ReadBitmap(*elements.bitmaps[static_cast<size_t>(kind)], RenderElementName(kind),
                                    IsColourElement(kind) ? power : 1.0f));
  return true;
}

bool RunOnRenderScene(const RenderOptions& options, const RenderPlugins& plugins, RenderSceneRun& run,
                      std::string& error, ProgressLine* progress, const RenderSceneStep& step) {
  HostSession session;
  // The host of the renderer's release: a plant deliverable of another is refused.
  simhost::testcontrol::SetHostPluginVersion(kPluginApiVersion2027);
  GrowOptions grow = options.grow;
  grow.age = true;
  grow.keepMesh = false;  // the renderer takes the plants from the object, as a host render does
  PlantScene plants;
  if (!SetUpPlantScene(grow, plugins.plants, session, run.grow, run.host, plants, error, progress)) return false;
  // Before aging: the aged materials wrap the materials the buildings have.
  run.grow.step = RunStep::BuildingScene;
  if (!plants.targets.empty()) AssignCityMaterials(plants.targets.front());
  if (!GrowPlantScene(grow, plants, run.grow, run.host, error, progress)) return false;

  const auto start = Clock::now();
  run.grow.step = RunStep::SettingUpRenderScene;
  RenderScene scene;
  scene.t = plants.t;
  scene.plants = plants.node;
  RendererPtr renderer;  // goes before the session unloads its deliverable
  if (!SetUpRenderScene(options, plugins, session, run, scene, renderer, error)) return false;
  run.sceneMs = MillisecondsSince(start);
#if defined(WH_CUDA_RUNTIME)
  return step(scene, error);  // CheckRenderOptions refuses --threads: the device sizes its own launches
#else
  if (options.threads > 0) cpu::testcontrol::SetLaunchThreads(options.threads);
  const bool ok = step(scene, error);
  cpu::testcontrol::SetLaunchThreads(0);
  return ok;
#endif
}

bool CheckRenderOptions(const RenderOptions& options, std::string& error) {
  if (options.width < 4 || options.width > 8192 || options.height < 4 || options.height > 8192) {
    error = "the image must be 4 to 8192 pixels wide and high";
    return false;
  }
  if (options.samples < 1 || options.samples > 256) {
    error = "--samples must be 1 to 256";
    return false;
  }
  if (options.threads > 32) {
    error = "--threads must be 1 to 32";
    return false;
  }
  if (options.threads > 0 && !cuda::kCpuBackend) {
    error = "--threads sets the launch threads of the CPU backend; this build runs on the CUDA device, which "
            "sizes its own";
    return false;
  }
  GrowOptions grow = options.grow;
  grow.age = true;
  return CheckHostGrowOptions(grow, error);
}

bool WeighSceneRun(RenderOptions& options, const FrameWeight& frame, RenderSceneRun& run, std::string& error) {
  PlantWeight plants;
  plants.given = options.budgetFrom == BudgetFrom::Memory ? 0.0 : options.grow.budget;
  plants.fewest = kMinHostGrowBudget;
  plants.most = kMostPlannedBudget;
  const MemoryRoom room = ReadMemoryRoom();
  SceneWeight scene;
  scene.runBytes = options.smoke ? kSmokeRunBytes : kSceneRunBytes;
  scene.threads = SceneRunThreads(HardwareThreadCount(), options.threads);
  std::string nothingGrows;  // why no plant can grow on the targets, known before any work
  if (!options.grow.targetsPath.empty()) {
    // Read once to be counted, and let go before the run reads them for itself.
    scene.runBytes = kTargetsRunBytes;
    try {
      TargetTriangles targets;
      LocalOrigin origin;
      bool refused = false;
      if (!ReadTargets(options.grow.targetsPath, targets, origin, error, refused)) return false;
      // Targets that the run could not even sample fail it whatever its memory, as
      // they fail `grow`: said first, and before any work.
      if (!HasSurfaceToGrowOn(targets, options.grow.unitsPerMetre)) {
        error = kNoSurfaceError;
        return false;
      }
      scene.targets = WeighTargets(options.grow.targetsPath, targets, options.grow.unitsPerMetre,
                                   options.grow.pointsPerSqMetre, options.grow.maxPoints);
      nothingGrows = WhyNothingCanGrow(targets, options.grow.unitsPerMetre);
    } catch (const std::bad_alloc&) {
      error = "reading the targets (--targets " + options.grow.targetsPath + ") to weigh them: out of memory";
      return false;
    }
  }
  // Targets that nothing grows on render without plants, as `grow` goes on without
  // them: the run weighs none.
  if (!nothingGrows.empty()) plants = PlantWeight{0.0, 0.0, 0.0};
  PlantPlan plan;
  if (!PlanPlants(room, scene, plants, frame, plan, error)) {
    if (!nothingGrows.empty()) error = "nothing was planned: " + nothingGrows + "; " + error;
    return false;
  }
  if (!nothingGrows.empty()) {
    run.budgetLine = "budget    no plant triangles: nothing was planned: " + nothingGrows + "; within " +
                     RoomText(room) + ", beside " + TargetsText(scene.targets, true) + "\n";
    return true;
  }
  options.grow.budget = plan.budget;
  std::string why;
  switch (options.budgetFrom) {
    case BudgetFrom::Memory:
      why = (plan.atMost ? ": the plant object's default, within " : ": the most that fit ") + RoomText(room);
      break;
    case BudgetFrom::Given: why = ", as --budget gives, within " + RoomText(room); break;
    case BudgetFrom::Smoke: why = ", the smoke run's, within " + RoomText(room); break;
  }
  if (scene.targets.triangles > 0.0) why += ", beside " + TargetsText(scene.targets, true);
  if (options.budgetFrom == BudgetFrom::Memory) why += "; --budget sets it";
  run.budgetLine = "budget    " + PlantCount(plan.budget) + why + "\n";
  return true;
}

bool RunRenderOnHost(const RenderOptions& options, const RenderPlugins& plugins, HostRenderRun& run,
                     std::string& error, ProgressLine* progress, const RenderProgress& bar) {
  run = HostRenderRun{};
  RenderOptions planned = options;
  const FrameWeight frame{.width = options.width, .height = options.height};
  if (!CheckRenderOptions(options, error) || !WeighSceneRun(planned, frame, run, error)) {
    run.refused = true;
    return false;
  }
  try {
    const auto render = [&](const RenderScene& scene, std::string& stepError) {
      return RenderPicture(planned, scene, run, stepError, progress, bar);
    };
    if (RunOnRenderScene(planned, plugins, run, error, progress, render)) return true;
  } catch (const std::bad_alloc&) {
    error = OutOfMemoryIn(run.grow.step) + WhatToLowerInScene(planned, run, frame);
  }
  run.images.clear();
  return false;
}

double CloudCover(const HostRenderRun& run) {
  if (run.images.size() <= static_cast<size_t>(kThicknessKind) + 1) return 0.0;
  const SkyImage& thickness = run.images[kThicknessKind + 1];
  const size_t pixels = thickness.rgba.size() / 4;
  size_t cloudy = 0;
  for (size_t i = 0; i < pixels; ++i) cloudy += thickness.rgba[4 * i] > 0 ? 1 : 0;
  return pixels > 0 ? static_cast<double>(cloudy) / static_cast<double>(pixels) : 0.0;
}

std::string FormatHostRenderReport(const HostRenderRun& run, const RenderOptions& options) {
  GrowOptions grow = options.grow;
  grow.age = true;
  std::string out = run.budgetLine + FormatHostGrowReport(run.grow, run.host, grow);
  const RenderRecord& r = run.render;
  char buf[512];
  const std::string engine = r.gpu ? "the GPU engine on " + r.device : "the CPU engine";
  std::snprintf(buf, sizeof buf, "render    %d x %d, %d samples per pixel on %s%s\n", r.width, r.height, r.samples,
                engine.c_str(), r.gpuError.Failed() ? (" (the GPU failed: " + r.gpuError.text + ")").c_str() : "");
  out += buf;
  std::snprintf(buf, sizeof buf,
                "          %zu cloud volume(s) with %zu deck(s), %s triangles, %zu light(s), %d bolt segment(s), %zu "
                "render elements\n",
                r.volumes, r.decks, Count(r.triangles).c_str(), r.lights, r.boltSegments, r.elements);
  out += buf;
  std::snprintf(buf, sizeof buf,
                "          scene walk %.0f ms, mesh extraction %.0f ms, environment %.0f ms, grid bake %.0f ms, "
                "passes %.0f ms, finish %.0f ms\n",
                r.gatherMs, r.extractionMs, r.environmentMs, r.bakeMs, r.passesMs, r.finishMs);
  out += buf;
  std::snprintf(buf, sizeof buf, "          render scene %.0f ms, render cycle %.2f s\n", run.sceneMs,
                run.renderMs / 1000.0);
  out += buf;
  out += "          prompt: " + r.prompt + "\n";
  return out;
}

}  // namespace wh::app
