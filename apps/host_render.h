// `wildhold render`: the whole story on one host. The growth job's stages grow the
// plants over the generated block and age its buildings; the renderer and the cloud
// product load into the same host, the scene gets city materials, a camera, the sky
// helper and a cloud, and the renderer renders it through the host's render cycle
// into a picture and its twelve render elements.
#pragma once

#include "apps/host_grow.h"
#include "apps/progress_line.h"
#include "apps/run_memory.h"
#include "apps/sky_render.h"
#include "renderer/render/render_record.h"

#include "plants/wildhold_params.h"
#include "platform/host/core/time_value.h"

#include <functional>
#include <string>
#include <vector>

class INode;
class Renderer;

namespace wh::app {

inline constexpr const char* kDefaultRenderOutPath = "wildhold_render.png";
// Unless told otherwise, the render and playback jobs plan the most plant triangles, in
// whole millions, that fit the memory the run has, at most the plant object's own default.
inline constexpr double kMostPlannedBudget = kDefaultBudgetMillions * 1e6;

// The plug-in files the job loads.
struct RenderPlugins {
  std::string plants;    // OstluneWildhold
  std::string renderer;  // OstluneWildholdRender
  std::string cloud;     // the cloud product, OstluneCloud.dlo
};

// Where the plant budget comes from: grow.budget as given (--budget, or the growth
// job's default), the smoke run's, or planned by the memory the run has.
enum class BudgetFrom { Given, Smoke, Memory };

struct RenderOptions {
  GrowOptions grow;       // the growth job's (the buildings are aged whatever it says)
  BudgetFrom budgetFrom = BudgetFrom::Given;
  int width = 480;
  int height = 270;
  int samples = 4;        // the renderer's aa
  bool cpuEngine = false; // Engine = CPU; otherwise automatic (the GPU engine here on the CPU backend)
  unsigned threads = 0;   // threads of the CPU backend's launches (refused by a device build); 0: every hardware thread
  bool lightning = false; // the sky helper's lightning, striking tall buildings
  // Voxel budgets of the cloud grids, near and far (millions): the GPU engine on
  // the CPU backend bakes its grids as slowly as the CPU would.
  int gridMillions = 4;
  bool smoke = false;     // the smoke run's small block and grids, weighed as such
};

// What the stages before the renderer's work leave: the plants grown and the
// buildings aged, then the render scene.
struct RenderSceneRun {
  bool refused = false;    // stopped before any work: by its options or the memory it has
  std::string budgetLine;  // the report's line of the plant triangles planned for and why
  GrowRun grow;
  HostGrowRun host;
  double sceneMs = 0.0;   // loading the renderer and the cloud product, building the render scene
};

struct HostRenderRun : RenderSceneRun {
  RenderRecord render;    // the renderer's own record of its Render
  double renderMs = 0.0;  // the render cycle
  // The picture, then the twelve render elements in kind order (named as their files are).
  std::vector<SkyImage> images;
  // The Raw Depth element as the renderer wrote it: metres per pixel, top row first,
  // -1 where it shows nothing (neither a surface nor a cloud).
  std::vector<float> rawDepth;
};

// Called with the renderer's progress: its title, then work done of work in all.
using RenderProgress = std::function<void(const std::string& title, int done, int total)>;

// The render scene on the host, while the plug-ins are loaded.
struct RenderScene {
  TimeValue t = 0;             // the time the plants are grown to
  INode* camera = nullptr;     // the render camera
  INode* plants = nullptr;     // the plant object's node
  Renderer* renderer = nullptr;  // made with the job's settings, now the renderer's own
};

// A job's own work on the render scene; false with an error.
using RenderSceneStep = std::function<bool(const RenderScene& scene, std::string& error)>;

// The stages that every job on the render scene shares: the growth job's stages grow
// the plants and age the buildings, the cloud product and the renderer load into the
// same host, and the scene gets its city materials, camera, sky helper, cloud and
// renderer; then step runs on it, with the device backend's launch threads set. False
// with the failing stage in error; every plug-in is unloaded again either way.
bool RunOnRenderScene(const RenderOptions& options, const RenderPlugins& plugins, RenderSceneRun& run,
                      std::string& error, ProgressLine* progress, const RenderSceneStep& step);

// Whether the scene holds meshes: the targets, or plants grown on them.
bool SceneHasMeshes(const RenderSceneRun& run);

// Why a picture lacks the scene's meshes when the automatic engine drew it on the CPU
// engine: "drawn on the CPU engine, which draws no meshes, after the GPU failed: " and
// the GPU's error, or "as there is no CUDA device" without one.
std::string DrawnOnTheCpuEngine(const std::string& gpuError);

// Whether the engine that drew the frame drew the scene's meshes, when it has any:
// false with the cause in error when their extraction lost them, or when the frame
// was drawn without them (on the CPU engine after the GPU failed, or by a GPU engine
// that uploaded none). Asked for by options.cpuEngine, the CPU engine's clouds, sky
// and sun alone are what the job wants.
bool SceneWasDrawn(const RenderOptions& options, const RenderSceneRun& run, const RenderRecord& render,
                   std::string& error);

// Why the engines gave no picture, to follow "... no picture": the stage that failed
// and its words, marked where memory ran out (": its CPU engine failed (out of memory)
// after the GPU failed (mesh upload: out of memory)"; gpuError may have failed no
// stage) and, when memory ran out, what the run can lower, `frame` named with it.
std::string WhyEnginesFailed(const StageError& failure, const StageError& gpuError, const RenderOptions& options,
                             const RenderSceneRun& run, const FrameWeight& frame);

// Why the renderer wrote no picture, to follow "the renderer wrote no picture": why
// its engines failed (WhyEnginesFailed), else the renderer's prompt in brackets, if
// it showed one.
std::string WhyNoPicture(const RenderOptions& options, const RenderSceneRun& run, const RenderRecord& render);

// The render of RunRenderOnHost on the scene: one frame through the host's render cycle
// into run's picture, its twelve render elements and raw depth, and the renderer's
// record. False with an error when the renderer wrote no picture, or one without the
// scene's meshes (SceneWasDrawn). progress (may be null) shows the stage by name, bar
// (may be empty) the render's progress.
bool RenderPicture(const RenderOptions& options, const RenderScene& scene, HostRenderRun& run, std::string& error,
                   ProgressLine* progress = nullptr, const RenderProgress& bar = {});

// Sizes and samples within what the command line allows; false with an error
// naming the option.
bool CheckRenderOptions(const RenderOptions& options, std::string& error);

// What a run can lower when a stage of the render ran out of memory, as `cause` (the
// stage's error, "mesh upload: out of memory" say) marks it: ". It holds N target
// triangles and M plant triangles beside a W x H render: grow fewer plants (...),
// ..."; empty for any other cause. `frame` names the frame.
std::string WhatToLower(const StageError& cause, const RenderOptions& options, const RenderSceneRun& run,
                        const FrameWeight& frame);

// WhatToLower for memory that ran out where no stage marked it (run.grow.step names
// the step): a step of the run with no catch of its own, or writing its outputs; before
// the targets are held, what to lower alone (": grow fewer plants (...) ..."). The
// plants' budget is the one the run planned, once the plant object holds it.
std::string WhatToLowerInScene(const RenderOptions& options, const RenderSceneRun& run, const FrameWeight& frame);

// Weighs a render or playback run before any work: its targets (read from their
// file first), its plants (given, or planned as options.budgetFrom says) and
// `frame` against the memory the run has. Sets the plants' budget in options and the
// report's words for it in run; false with a refusal that says what takes the room
// and the budget, frame size or targets that fit.
bool WeighSceneRun(RenderOptions& options, const FrameWeight& frame, RenderSceneRun& run, std::string& error);

// Runs the story. False with the failing stage in error (a render that wrote no
// picture included; options out of range, or plants and a frame that do not fit the
// memory the run has, are refused before any work, with run.refused set; memory
// running out in a step with no catch of its own names it and what to lower); every
// plug-in is unloaded again either way. progress (may be null) shows the earlier
// stages by name, bar (may be empty) the render's progress.
bool RunRenderOnHost(const RenderOptions& options, const RenderPlugins& plugins, HostRenderRun& run,
                     std::string& error, ProgressLine* progress = nullptr, const RenderProgress& bar = {});

// The share of the picture's pixels that look through cloud: those where the
// Thickness element shows an optical depth.
double CloudCover(const HostRenderRun& run);

// The plant budget the run planned for and why, the growth job's report, then the
// render's: size, samples, engine and device, the scene's volumes, triangles and
// lights, the time of each stage and the prompt the renderer showed; ends in a newline.
std::string FormatHostRenderReport(const HostRenderRun& run, const RenderOptions& options);

}  // namespace wh::app
