// The growth job run through the simulated host, as an artist would run it in
// the real one: load the OstluneWildhold deliverable, put the targets into the
// scene as nodes, create the plant object on them, measure from its rollout,
// and take its mesh as the host does while rendering.
#pragma once

#include "apps/aged_obj_writer.h"
#include "apps/growth_pipeline.h"
#include "apps/host_paint.h"
#include "apps/host_session.h"
#include "apps/obj_writer.h"
#include "apps/viewport_picture.h"

#include <string>
#include <vector>

class INode;
class Object;

namespace wh::app {

// What the host run adds to the job's run record.
struct HostGrowRun {
  std::wstring statusText;  // the object's status line after measuring
  std::wstring planText;    // its plan line after planning
  double loadMs = 0.0;      // loading the deliverable and building the scene
  double budget = 0.0;      // triangles: the object's budget parameter (1 to 300 M)
  // With GrowOptions::age: the object's status after AGE THE BUILDINGS, every target
  // as the host evaluates it then, with its aging modifier's status, and the time from
  // the press to the evaluated targets.
  std::wstring agingText;
  std::vector<AgedMesh> aged;
  std::vector<std::wstring> agingStatus;
  double agingMs = 0.0;
  bool painted = false;     // the run painted (options.paint)
  HostPaintRun paint;
  // The plant object's chunk: painted items after --load-paint, and with
  // --save-paint the items and bytes saved, and the bytes themselves for the
  // caller to write with the run's other outputs.
  std::size_t loadedItems = 0;
  std::string loadNote;  // what a damaged paint file lost
  // Where its items landed, when some lie off the targets or a file that says no centre
  // was read about the run's (PlacementNote); empty otherwise.
  std::string placeNote;
  std::size_t savedItems = 0;
  std::size_t savedBytes = 0;
  std::string paintFile;
  // The parts' names and colours from the multi-material the object gave its node.
  PartLooks looks = DefaultPartLooks();
};

// The plant object's budget parameter holds millions of triangles, 1 to 300.
inline constexpr double kMinHostGrowBudget = 1e6;
inline constexpr double kMaxHostGrowBudget = 3e8;

// The job's option checks, with the budget held to the object's range rather than
// raised or lowered into it behind the user's back. False with an error naming the
// option and its range.
bool CheckHostGrowOptions(const GrowOptions& options, std::string& error);

// The growth job's scene in a host session: the targets as nodes and the plant
// object on them, at the time it grows for.
struct PlantScene {
  std::vector<INode*> targets;  // the city node first, when there is one
  Object* object = nullptr;
  INode* node = nullptr;
  TimeValue t = 0;
};

// The job's first stages: the targets (run.targets), with options.loadPaintPath the
// paint file read and placed over them, the deliverable at pluginPath loaded into the
// session, the targets put into the scene as nodes and the plant object made on them
// with the options' parameters (and the paint file's chunk). False with the failing
// stage in error; targets or painted items that single precision cannot hold, and
// targets with nothing to grow on, are refused before any work (run.refused).
bool SetUpPlantScene(const GrowOptions& options, const std::string& pluginPath, HostSession& session, GrowRun& run,
                     HostGrowRun& host, PlantScene& scene, std::string& error, ProgressLine* progress = nullptr);

// The job's growing stages on that scene: MEASURE AGAIN from the object's rollout,
// painting with options.paint, the object's mesh taken as a render takes it, AGE THE
// BUILDINGS with options.age, and the object's records into run and host. The scene
// stays as the stages left it, for later stages (a render) to use.
bool GrowPlantScene(const GrowOptions& options, const PlantScene& scene, GrowRun& run, HostGrowRun& host,
                    std::string& error, ProgressLine* progress = nullptr);

// AGE THE BUILDINGS from the object's rollout on a grown scene, then every target
// as the host evaluates it, into host (the aged meshes and their modifiers' status
// lines). GrowPlantScene runs it with options.age. False with the stage in error;
// out of memory anywhere in it, or a modifier that ran out, fails it with no aged
// mesh, saying what the run can lower.
bool AgePlantScene(const GrowOptions& options, const PlantScene& scene, const GrowRun& run, HostGrowRun& host,
                   std::string& error, ProgressLine* progress = nullptr);

// Runs the job through the host with the deliverable at pluginPath. Fills run
// (targets, samples, fields and plan as the object holds them, the mesh it hands
// the renderer, stage times) and host, and, when asked, a viewport picture of
// the result. False with the failing stage in error; the deliverable is unloaded
// again either way. With options.loadPaintPath the plant object loads that
// file's chunk when it is made; with options.paint it is painted on
// (PaintOnHost) after measuring, before the render; with options.age it then
// presses AGE THE BUILDINGS and evaluates the targets; with
// options.savePaintPath its chunk is saved into host.paintFile at the end. A
// plant object that could not build its mesh (out of memory) fails the run,
// naming the stage, as do aging and measuring out of memory; memory running out in
// any other step fails it naming the step (run.step) and what the run can lower.
bool RunGrowOnHost(const GrowOptions& options, const std::string& pluginPath, GrowRun& run, HostGrowRun& host,
                   std::string& error, ProgressLine* progress = nullptr, ViewportPicture* viewport = nullptr);

// The job's report for a host run: the report of the job, then the object's own
// status and plan lines and, when it aged the buildings, their status lines and the
// aging time; ends in a newline.
std::string FormatHostGrowReport(const GrowRun& run, const HostGrowRun& host, const GrowOptions& options);

}  // namespace wh::app
