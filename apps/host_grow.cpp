#include "apps/host_grow.h"

#include "aging/aging_desc.h"
#include "aging/aging_params.h"
#include "apps/origin/paint_origin.h"
#include "apps/origin/paint_placement.h"
#include "apps/scene_targets.h"
#include "growth/measure/sample_steps.h"
#include "plants/scene_chunk/object_chunk.h"
#include "plants/wildhold_class_desc.h"
#include "plants/wildhold_obj.h"
#include "plants/wildhold_params.h"
#include "platform/host/core/host_test_control.h"
#include "platform/host/core/interface.h"
#include "platform/host/core/notifications.h"
#include "platform/host/params/param_map.h"
#include "platform/host/core/plugin_loader.h"
#include "platform/host/materials/mtl.h"
#include "platform/host/scene/derived_object.h"
#include "platform/host/undo/hold.h"
#include "platform/win/win_dialog.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <new>
#include <string_view>
#include <utility>

namespace wh::app {
namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string Narrow(const std::wstring& s) {
  std::string out;
  out.reserve(s.size());
  for (wchar_t c : s) out.push_back(c >= 0 && c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

std::wstring DialogText(HWND dialog, int id) {
  wchar_t buf[1024];
  GetDlgItemTextW(dialog, id, buf, 1024);
  return buf;
}

// Opens the object's rollouts as the host does when the artist selects it,
// presses MEASURE AGAIN when asked, and reads the status and plan lines shown.
void UseRollouts(Object* obj, Interface& ip, bool measure, HostGrowRun& host) {
  auto* cd = static_cast<ClassDesc2*>(ip.FindClassDesc(GEOMOBJECT_CLASS_ID, WILDHOLD_OBJ_CLASS_ID));
  if (!cd) return;
  obj->BeginEditParams(&ip, 0, nullptr);
  IParamMap2* main = cd->GetParamMap(kWildholdParamsId, map_main);
  IParamMap2* time = cd->GetParamMap(kWildholdParamsId, map_time);
  if (main && measure) SendMessageW(main->GetHWnd(), WM_COMMAND, MAKEWPARAM(IDC_MEASURE_AGAIN, BN_CLICKED), 0);
  if (main) host.statusText = DialogText(main->GetHWnd(), IDC_STATUS_TEXT);
  if (time) host.planText = DialogText(time->GetHWnd(), IDC_PLAN_TEXT);
  obj->EndEditParams(&ip, 0, nullptr);
}

// The object's parameters for the job's options: its targets, sampling, budget
// and seed, no growth area limit, frozen at the job's year.
void SetParameters(IParamBlock2* pb, const GrowOptions& options, std::vector<INode*>& targets) {
  pb->Append(pb_targets, static_cast<int>(targets.size()), targets.data());
  if (options.unitsPerMetre != 1.0f) {
    // Targets in other units: the scene's system unit says how long one is.
    simhost::testcontrol::SetSystemUnitScaleMeters(1.0 / options.unitsPerMetre);
    pb->SetValue(pb_units, 0, 2);
  }
  pb->SetValue(pb_pointsPerSqMetre, 0, options.pointsPerSqMetre);
  pb->SetValue(pb_maxPoints, 0, static_cast<int>(std::min<size_t>(options.maxPoints, 60000000)));
  pb->SetValue(pb_budget, 0, static_cast<float>(options.budget / 1e6));
  pb->SetValue(pb_seed, 0, options.seed);
  pb->SetValue(pb_areaRadius, 0, 0.0f);
  pb->SetValue(pb_timeMode, 0, 1);
  pb->SetValue(pb_frozenYear, 0, options.year);
  pb->SetValue(pb_yearsAtEnd, 0, options.year);
}

void FromHostMesh(const Mesh& mesh, PlantMesh& out) {
  out = PlantMesh{};
  const auto n = static_cast<size_t>(mesh.getNumFaces());
  out.positions.reserve(9 * n);
  out.colours.assign(3 * n, 1.0f);
  out.parts.reserve(n);
  for (const Face& f : mesh.faces) {
    for (DWORD v : f.v) {
      const Point3& p = mesh.verts[v];
      out.positions.insert(out.positions.end(), {p.x, p.y, p.z});
    }
    out.parts.push_back(static_cast<uint8_t>(std::min<int>(f.getMatID(), kPlantPartCount - 1)));
  }
}

// The target as the host evaluates it: vertices, faces, ids as the host shows them and
// the grime, moss and salt the modifier wrote into its map channels.
AgedMesh ReadAgedMesh(INode* node, TimeValue t) {
  AgedMesh out;
  out.name = Narrow(node->GetName());
  Object* obj = node->EvalWorldState(t).obj;
  if (!obj || !obj->IsSubClassOf(triObjectClassID)) return out;
  const Mesh& mesh = static_cast<TriObject*>(obj)->GetMesh();
  const auto nV = static_cast<size_t>(mesh.getNumVerts());
  out.positions.reserve(3 * nV);
  for (const Point3& p : mesh.verts) out.positions.insert(out.positions.end(), {p.x, p.y, p.z});
  out.faces.reserve(3 * mesh.faces.size());
  out.ids.reserve(mesh.faces.size());
  for (const Face& f : mesh.faces) {
    out.faces.insert(out.faces.end(), {f.v[0], f.v[1], f.v[2]});
    out.ids.push_back(f.getMatID() + 1);
  }
  out.values.assign(3 * nV, 0.0f);
  const int channels[3] = {0, 2, 3};  // the modifier's default grime channel, moss, salt
  for (int k = 0; k < 3; ++k) {
    if (!mesh.mapSupport(channels[k])) continue;
    const MeshMap& map = mesh.Map(channels[k]);
    for (size_t v = 0; v < nV && v < map.tv.size(); ++v) out.values[3 * v + k] = map.tv[v].x;
  }
  return out;
}

// The status that the node's top modifier shows in its rollout.
std::wstring ModifierStatus(INode* node, Interface& ip) {
  Object* ref = node->GetObjectRef();
  if (!ref || ref->SuperClassID() != GEN_DERIVOB_CLASS_ID) return L"no modifier";
  Modifier* mod = static_cast<IDerivedObject*>(ref)->GetModifier(0);
  auto* cd = static_cast<ClassDesc2*>(ip.FindClassDesc(OSM_CLASS_ID, WILDHOLD_AGING_CLASS_ID));
  if (!mod || !cd) return L"no modifier";
  mod->BeginEditParams(&ip, 0, nullptr);
  IParamMap2* map = cd->GetParamMap(kAgingParamsId, 0);
  std::wstring status = map ? DialogText(map->GetHWnd(), IDC_AGING_STATUS) : L"";
  mod->EndEditParams(&ip, 0, nullptr);
  return status;
}

// AGE THE BUILDINGS in the object's rollout, then every target as the host
// evaluates it. The button already evaluates them (the aged materials ask for the
// ids the aged meshes use), so the time covers both.
bool AgeTheBuildings(Object* obj, Interface& ip, const std::vector<INode*>& targets, TimeValue t, HostGrowRun& host,
                     std::string& error) {
  auto* cd = static_cast<ClassDesc2*>(ip.FindClassDesc(GEOMOBJECT_CLASS_ID, WILDHOLD_OBJ_CLASS_ID));
  if (!cd) return false;
  const auto start = Clock::now();
  obj->BeginEditParams(&ip, 0, nullptr);
  if (IParamMap2* main = cd->GetParamMap(kWildholdParamsId, map_main)) {
    SendMessageW(main->GetHWnd(), WM_COMMAND, MAKEWPARAM(IDC_AGE_BUILDINGS, BN_CLICKED), 0);
    host.agingText = DialogText(main->GetHWnd(), IDC_STATUS_TEXT);
  }
  obj->EndEditParams(&ip, 0, nullptr);
  for (INode* node : targets) node->EvalWorldState(t);
  host.agingMs = MillisecondsSince(start);
  for (INode* node : targets) {
    host.aged.push_back(ReadAgedMesh(node, t));
    host.agingStatus.push_back(ModifierStatus(node, ip));
  }
  if (std::none_of(targets.begin(), targets.end(), [](INode* n) {
        Object* ref = n->GetObjectRef();
        return ref && ref->SuperClassID() == GEN_DERIVOB_CLASS_ID;
      })) {
    error = "aging: " + Narrow(host.agingText);
    return false;
  }
  return true;
}

// The object's own records, for the report and the mesh colours. The plug-in is
// this program's own build, so they read as declared; its type information stays
// inside the plug-in, so these reads go unchecked by the vptr sanitizer.
__attribute__((no_sanitize("vptr"))) bool HasSamples(Object* obj) {
  return !static_cast<WildholdObj*>(obj)->samples.empty();
}

__attribute__((no_sanitize("vptr"))) void ReadObjectRecords(Object* obj, GrowRun& run) {
  const auto* plant = static_cast<const WildholdObj*>(obj);
  // The host's mesh carries no colours: take the object's own, face for face
  // (painted triangles first, then grown ones, as it built the mesh).
  const std::size_t own = plant->paintedMesh.TriangleCount() + plant->grownMesh.TriangleCount();
  if (own == run.mesh.TriangleCount()) {
    run.mesh.colours = plant->paintedMesh.colours;
    run.mesh.colours.insert(run.mesh.colours.end(), plant->grownMesh.colours.begin(), plant->grownMesh.colours.end());
  }
  run.samples = plant->samples;
  run.fields = plant->fields;
  run.plan = plant->plan;
  run.fieldsSummary = SummariseFields(run.fields);
  SampleStats& st = run.sampling;
  st.kept = run.samples.size();
  st.waterDropped = static_cast<size_t>(plant->waterDropped);
  st.scattered = st.kept + st.waterDropped;
  st.keptDensity = plant->measuredDensity;
  // From the targets themselves: kept / density loses the area of a vast target
  // whose density rounds to 0.
  const double upm = plant->measuredUnitsPerMetre;
  st.areaSqMetres = SoupArea(run.targets.triangles) / (upm * upm);
  st.smallAreaSqMetres = SmallTriangleArea(run.targets, plant->measuredUnitsPerMetre);
}

__attribute__((no_sanitize("vptr"))) std::size_t PaintedItemCount(Object* obj) {
  return static_cast<const WildholdObj*>(obj)->paintedItems.size();
}

// The four parts' names and diffuse colours from the node's multi-material,
// slot by slot; a part without a sub-material keeps its default look.
void ReadPartLooks(INode* node, PartLooks& looks) {
  Mtl* mtl = node->GetMtl();
  if (!mtl || !mtl->IsMultiMtl()) return;
  auto* multi = static_cast<MultiMtl*>(mtl);
  for (int part = 0; part < kPlantPartCount && part < multi->NumSubMtls(); ++part) {
    Mtl* sub = multi->GetSubMtl(part);
    if (!sub) continue;
    Interval valid = FOREVER;
    sub->Update(0, valid);
    const Color c = sub->GetDiffuse();
    const MSTR name = multi->GetSubMtlName(part);
    looks[static_cast<std::size_t>(part)] = {Narrow(name.empty() ? sub->GetName() : name), c.r, c.g, c.b};
  }
}

// Whether the object's last Load took a chunk and built every item it holds (or
// counted it past the budget): it keeps to itself what stopped it.
__attribute__((no_sanitize("vptr"))) bool TookWholeChunk(Object* obj) {
  const auto* plant = static_cast<const WildholdObj*>(obj);
  return plant->chunkTaken && plant->paintedStarts.size() == plant->paintedItems.size() + 1;
}

__attribute__((no_sanitize("vptr"))) const wchar_t* MeshFailure(Object* obj) {
  return static_cast<const WildholdObj*>(obj)->meshFailure;
}

__attribute__((no_sanitize("vptr"))) MeasureFailure MeasuringFailure(Object* obj) {
  return static_cast<const WildholdObj*>(obj)->measureFailure;
}

// A paint file read and placed over the run's targets before the plug-in loads, for
// the plant object to take once it is made.
struct PaintToLoad {
  std::string path;
  PaintOrigin origin;
  ObjectChunk chunk;  // from a new object's values, as its Load starts from
  std::string note;   // what the file lost, for the report's `loaded` line
  PaintPlacement placed;
};

// The file's chunks as the host reads a scene: a damaged chunk gives what it holds
// whole, and the note says what was dropped; a file with no chunk the object can take
// is refused, saying what was found.
bool ReadPaintFile(const std::string& path, PaintToLoad& paint, std::string& error) {
  std::unique_ptr<ILoad> load;
  if (!ReadPaintOrigin(path, paint.origin, error) || !(load = ILoad::FromFile(path, error))) return false;
  ReadObjectChunks(load.get(), paint.chunk, paint.note);
  if (!paint.chunk.taken) {
    error = "'" + path + "': " + paint.note;
    return false;
  }
  if (!paint.origin.note.empty()) paint.note += (paint.note.empty() ? "" : "; ") + paint.origin.note;
  return true;
}

// Where its items land over the targets; items that would land where the run's single
// precision cannot hold them refuse the run before any work.
bool PlacePaintFile(const std::string& path, GrowRun& run, float unitsPerMetre, PaintToLoad& paint,
                    std::string& error) {
  const PaintTargets targets(run.targets.triangles, unitsPerMetre);
  const ObjectChunk& chunk = paint.chunk;
  paint.placed = PlacePaint(chunk.paintedItems, chunk.paintSettings.groundHeight, paint.origin, run.origin,
                            unitsPerMetre, targets);
  if (CheckPaintReach(chunk.paintedItems, paint.placed, paint.origin, run.origin, unitsPerMetre, error)) return true;
  error = "'" + path + "': " + error;
  run.refused = true;
  return false;
}

bool ReadAndPlacePaint(const std::string& path, GrowRun& run, float unitsPerMetre, PaintToLoad& paint,
                       std::string& error) {
  paint.path = path;
  if (ReadPaintFile(path, paint, error) && PlacePaintFile(path, run, unitsPerMetre, paint, error)) return true;
  error = "--load-paint: " + error;
  return false;
}

// The object takes the chunk, every position moved to where it was painted, as the
// host hands it a scene's.
bool HandPaintToObject(Object* obj, PaintToLoad& paint, const GrowRun& run, float unitsPerMetre, HostGrowRun& host,
                       std::string& error, ProgressLine* progress) {
  MovePainted(paint.chunk.paintedItems, paint.chunk.paintSettings, paint.placed.shift);
  ISave moved;
  if (!WriteObjectChunk(&moved, paint.chunk)) {
    error = "--load-paint: '" + paint.path + "': its painted items could not be handed to the plant object";
    return false;
  }
  paint.chunk = ObjectChunk{};  // the object holds them from here
  ILoad chunk(moved.Bytes());
  {
    ProgressStage s(progress, "wildhold: building the painted plants...");
    obj->Load(&chunk);
  }
  // A whole chunk in memory fails only for want of it.
  if (!TookWholeChunk(obj)) throw std::bad_alloc();
  host.loadNote = std::move(paint.note);
  host.loadedItems = PaintedItemCount(obj);
  host.placeNote = PlacementNote(host.loadedItems, paint.placed, paint.origin, run.origin, unitsPerMetre);
  return true;
}

// The object's chunk as the host saves a scene, and the origin chunk where the run's
// origin moved; the caller writes them with the run's other outputs.
bool SavePaint(Object* obj, const LocalOrigin& origin, float unitsPerMetre, HostGrowRun& host, std::string& error) {
  ISave save;
  if (obj->Save(&save) != IO_OK || !SavePaintOrigin(save, origin, unitsPerMetre)) {
    error = "--save-paint: the plant object could not save its chunk";
    return false;
  }
  host.paintFile.assign(save.Bytes().begin(), save.Bytes().end());
  host.savedItems = PaintedItemCount(obj);
  host.savedBytes = host.paintFile.size();
  return true;
}

__attribute__((no_sanitize("vptr"))) void ReadCloudFigures(Object* obj, ViewportPicture& picture) {
  const auto* plant = static_cast<const WildholdObj*>(obj);
  picture.cloudVertices = plant->cloudVertexCount;
  picture.cloudMs = plant->cloudBuildMs;
}

}  // namespace

bool SetUpPlantScene(const GrowOptions& options, const std::string& pluginPath, HostSession& session, GrowRun& run,
                     HostGrowRun& host, PlantScene& scene, std::string& error, ProgressLine* progress) {
  if (!LoadTargets(options, run, error, progress)) return false;
  // Caught here, the object would only say that measuring nothing failed. Refused, as
  // render and playback refuse the same targets, before any work.
  if (!HasSurfaceToGrowOn(run.targets, options.unitsPerMetre)) {
    error = kNoSurfaceError;
    run.refused = true;
    return false;
  }

  const auto start = Clock::now();
  // Before the plug-in, so that items the run cannot hold are refused before any work.
  PaintToLoad paint;
  if (!options.loadPaintPath.empty()) {
    run.step = RunStep::LoadingPaint;
    ProgressStage s(progress, "wildhold: reading and placing the paint file...");
    if (!ReadAndPlacePaint(options.loadPaintPath, run, options.unitsPerMetre, paint, error)) return false;
  }
  run.step = RunStep::LoadingPlugin;
  if (!session.Load(pluginPath, error)) {
    error = "loading the plug-in: " + error;
    return false;
  }
  Interface& ip = *GetCOREInterface();
  run.step = RunStep::BuildingScene;
  scene.targets = AddTargetNodes(run.targets, ip);
  scene.object = static_cast<Object*>(ip.CreateInstance(GEOMOBJECT_CLASS_ID, WILDHOLD_OBJ_CLASS_ID));
  Object* obj = scene.object;
  if (!obj || obj->ClassID() != WILDHOLD_OBJ_CLASS_ID || !obj->GetParamBlock(0)) {
    error = "the plug-in offers no OstluneWildhold object";
    return false;
  }
  scene.node = ip.CreateObjectNode(obj);
  // The parameters first, so that the painted plants are built once, within the budget.
  SetParameters(obj->GetParamBlock(0), options, scene.targets);
  if (!options.loadPaintPath.empty()) {
    run.step = RunStep::LoadingPaint;
    if (!HandPaintToObject(obj, paint, run, options.unitsPerMetre, host, error, progress)) return false;
  }
  host.budget = static_cast<double>(obj->GetParamBlock(0)->GetFloat(pb_budget)) * 1e6;
  scene.node->SetSelected(true);
  ip.SetTime(scene.t);
  host.loadMs = MillisecondsSince(start);
  return true;
}

bool GrowPlantScene(const GrowOptions& options, const PlantScene& scene, GrowRun& run, HostGrowRun& host,
                    std::string& error, ProgressLine* progress) {
  Interface& ip = *GetCOREInterface();
  Object* obj = scene.object;
  const TimeValue t = scene.t;
  auto start = Clock::now();
  run.step = RunStep::Measuring;
  {
    ProgressStage s(progress, "wildhold: measuring " + Count(run.targets.materialIds.size()) + " triangles...");
    UseRollouts(obj, ip, true, host);
  }
  run.ms.measure = MillisecondsSince(start);
  if (!HasSamples(obj)) {
    // The object's status names the failing runtime call; the run says what ran out in
    // words, and what to lower.
    const MeasureFailure failure = MeasuringFailure(obj);
    error = "measuring: " + MeasuringFailureText(Narrow(host.statusText), failure);
    if (failure.outOfMemory) {
      if (error.back() == '.') error.pop_back();
      error += WhatToLowerAtStep(options, run, kMinHostGrowBudget, OnTheDevice(failure));
    }
    return false;
  }

  if (options.paint) {
    run.step = RunStep::Painting;
    ProgressStage s(progress, "wildhold: painting...");
    if (!PaintOnHost(ip, obj, scene.node, run.targets, options.unitsPerMetre, host.paint, error)) return false;
    host.painted = true;
  }

  // A render: the host asks for the full mesh between its notifications.
  start = Clock::now();
  run.step = RunStep::Growing;
  Mesh* mesh = nullptr;
  BOOL needDelete = FALSE;
  bool outOfMemory = false;
  {
    ProgressStage s(progress, "wildhold: planning and growing...");
    BroadcastNotification(NOTIFY_PRE_RENDER);
    obj->RenderBegin(t, 0);
    try {
      View view;
      mesh = static_cast<GeomObject*>(obj)->GetRenderMesh(t, scene.node, view, needDelete);
      if (mesh) {
        run.triangles = static_cast<std::size_t>(mesh->getNumFaces());
        if (options.keepMesh) FromHostMesh(*mesh, run.mesh);
      }
    } catch (const std::bad_alloc&) {
      outOfMemory = true;
      run.mesh = PlantMesh{};
    }
    if (mesh && needDelete) delete mesh;
    obj->RenderEnd(t);
    BroadcastNotification(NOTIFY_POST_RENDER);
  }
  run.ms.build = MillisecondsSince(start);
  UseRollouts(obj, ip, false, host);
  if (outOfMemory) {
    error = "growing: out of memory while taking the plant object's mesh of " + Count(run.triangles) +
            " triangles: grow fewer plants (" + FewerPlants(options, kMinHostGrowBudget) + ")";
    return false;
  }
  if (!mesh) {
    error = "growing: the object handed over no mesh";
    return false;
  }
  if (const wchar_t* failure = MeshFailure(obj)) {
    error = "the plant object: " + Narrow(failure);
    // The object's words say where memory ran out; what to lower is the run's to say.
    if (std::wstring_view(failure).starts_with(L"Out of memory")) {
      if (error.back() == '.') error.pop_back();
      error += ". It grows over " + Count(run.targets.materialIds.size()) +
               " target triangles: grow fewer plants (" + FewerPlants(options, kMinHostGrowBudget) + ")" +
               (options.targetsPath.empty() ? "" : " or give fewer target triangles (--targets)");
    }
    return false;
  }
  if (options.age) {
    run.step = RunStep::Aging;
    if (!AgePlantScene(options, scene, run, host, error, progress)) return false;
  }

  run.step = RunStep::TakingRecords;
  ReadObjectRecords(obj, run);
  ReadPartLooks(scene.node, host.looks);
  return true;
}

bool AgePlantScene(const GrowOptions& options, const PlantScene& scene, const GrowRun& run, HostGrowRun& host,
                   std::string& error, ProgressLine* progress) {
  std::string failure;
  try {
    ProgressStage s(progress, "wildhold: aging the buildings...");
    if (!AgeTheBuildings(scene.object, *GetCOREInterface(), scene.targets, scene.t, host, error)) return false;
    // A modifier short of memory keeps it to itself: its mesh stays as it came,
    // and its status says why.
    for (std::size_t i = 0; i < host.agingStatus.size() && i < host.aged.size() && failure.empty(); ++i)
      if (host.agingStatus[i].find(L"out of memory") != std::wstring::npos)
        failure = host.aged[i].name + ": " + Narrow(host.agingStatus[i]);
    if (failure.empty()) return true;
  } catch (const std::bad_alloc&) {
    failure = "out of memory";
  }
  host.aged.clear();
  if (failure.back() == '.') failure.pop_back();
  // Aging needs memory by the target triangles while the grown plants stay in
  // memory: those are what a run can lower.
  error = "aging the buildings: " + failure + ". It ages " + Count(run.targets.materialIds.size()) +
          " target triangles with " + Count(run.triangles) + " plant triangles held: grow fewer plants (" +
          FewerPlants(options, kMinHostGrowBudget) + ") or age fewer target triangles (--targets)";
  return false;
}

namespace {

bool RunOnHost(const GrowOptions& options, const std::string& pluginPath, GrowRun& run, HostGrowRun& host,
               std::string& error, ProgressLine* progress, ViewportPicture* viewport) {
  HostSession session;
  PlantScene scene;
  if (!SetUpPlantScene(options, pluginPath, session, run, host, scene, error, progress) ||
      !GrowPlantScene(options, scene, run, host, error, progress))
    return false;
  if (viewport) {
    run.step = RunStep::DrawingViewport;
    ProgressStage s(progress, "wildhold: drawing the viewport...");
    if (!DrawViewportPicture(scene.object->GetParamBlock(0), run.targets, scene.t, *viewport, error)) {
      error = "viewport: " + error;
      return false;
    }
    ReadCloudFigures(scene.object, *viewport);
  }
  if (options.savePaintPath.empty()) return true;
  run.step = RunStep::SavingPaint;
  return SavePaint(scene.object, run.origin, options.unitsPerMetre, host, error);
}

}  // namespace

bool CheckHostGrowOptions(const GrowOptions& options, std::string& error) {
  if (!(options.budget >= kMinHostGrowBudget && options.budget <= kMaxHostGrowBudget)) {
    error = "--budget must be between " + Count(static_cast<size_t>(kMinHostGrowBudget)) + " and " +
            Count(static_cast<size_t>(kMaxHostGrowBudget)) + " triangles";
    return false;
  }
  return CheckGrowOptions(options, error);
}

bool RunGrowOnHost(const GrowOptions& options, const std::string& pluginPath, GrowRun& run, HostGrowRun& host,
                   std::string& error, ProgressLine* progress, ViewportPicture* viewport) {
  run = GrowRun{};
  host = HostGrowRun{};
  if (!CheckHostGrowOptions(options, error)) return false;
  try {
    if (RunOnHost(options, pluginPath, run, host, error, progress, viewport)) return true;
  } catch (const std::bad_alloc&) {
    error = OutOfMemoryIn(run.step) + WhatToLowerAtStep(options, run, kMinHostGrowBudget);
  }
  run.mesh = PlantMesh{};
  run.triangles = 0;
  return false;
}

std::string FormatHostGrowReport(const GrowRun& run, const HostGrowRun& host, const GrowOptions& options) {
  GrowOptions used = options;
  used.budget = host.budget;  // the object's budget parameter, as it planned with
  std::string out = FormatGrowReport(run, used);
  std::string status;
  for (char c : Narrow(host.statusText)) status += c == '\n' ? std::string("; ") : std::string(1, c);
  out += "object    " + status + "\n";
  out += "          " + Narrow(host.planText) + "\n";
  if (!options.loadPaintPath.empty())
    out += "loaded    " + Count(host.loadedItems) + " painted item(s) from " + options.loadPaintPath +
           (host.loadNote.empty() ? "" : " (damaged: " + host.loadNote + ")") +
           (host.placeNote.empty() ? "" : "; " + host.placeNote) + "\n";
  if (host.painted) out += FormatPaintReport(host.paint);
  if (!options.savePaintPath.empty())
    out += "saved     " + Count(host.savedItems) + " painted item(s), " + Count(host.savedBytes) +
           " bytes, to " + options.savePaintPath + "\n";
  char buf[160];
  std::snprintf(buf, sizeof buf, "host      plug-in and scene %.0f ms; sampling is part of measuring, planning of growing\n",
                host.loadMs);
  out += buf;
  if (!options.age) return out;
  out += "aging     " + Narrow(host.agingText) + "\n";
  for (size_t i = 0; i < host.aged.size() && i < host.agingStatus.size(); ++i)
    out += "          " + host.aged[i].name + ": " + Narrow(host.agingStatus[i]) + "\n";
  std::snprintf(buf, sizeof buf, "          aging (measuring, weathering, glass, ruins and aged materials) %.2f s\n",
                host.agingMs / 1000.0);
  out += buf;
  return out;
}

}  // namespace wh::app
