// The aging modifier's evaluation: measure when the mesh changed, age when the mesh
// or a setting changed, and rebuild the output from the cached results every time.
#include "aging/aged_mesh_output.h"
#include "aging/aging_mod.h"
#include "aging/aging_params.h"
#include "aging/aging_settings.h"
#include "aging/engine/buildings.h"
#include "aging/engine/glass_panes.h"
#include "aging/engine/ruins.h"
#include "aging/engine/vertex_samples.h"
#include "aging/engine/weathering.h"
#include "growth/measure/surface_measure.h"
#include "plants/prompt_scope.h"
#include "common/wide_format.h"
#include "plants/wildhold_obj.h"

#include <exception>
#include <new>
#include <string>

namespace {

// Each byte becomes the wide character of equal value; no UTF-8 decoding is done.
std::wstring WidenBytes(const std::string& s) {
  std::wstring w;
  w.reserve(s.size());
  for (char c : s) w.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  return w;
}

AgingLocalData& LocalDataOf(ModContext& mc) {
  // Created on the first evaluation of this context.
  if (!mc.localData) mc.localData = new AgingLocalData();
  return *static_cast<AgingLocalData*>(mc.localData);
}

void UpdateOutputValidity(TriObject& tri, const Interval& valid) {
  // The four channels this modifier rewrites share one interval.
  for (int chan : {GEOM_CHAN_NUM, TOPO_CHAN_NUM, TEXMAP_CHAN_NUM, VERT_COLOR_CHAN_NUM}) tri.UpdateValidity(chan, valid);
}

}  // namespace

void WildholdAgingMod::ShowStatus() {
  // Without an open parameter dialog the status is only kept until the next ShowStatus.
  IParamMap2* map = pblock ? pblock->GetMap(0) : nullptr;
  if (HWND hwnd = map ? map->GetHWnd() : nullptr) SetDlgItemTextW(hwnd, IDC_AGING_STATUS, status.c_str());
}

void WildholdAgingMod::ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode*) {
  // Anything but a triangle mesh passes through untouched.
  if (!os || !os->obj || !os->obj->IsSubClassOf(triObjectClassID)) return;
  auto& tri = *static_cast<TriObject*>(os->obj);
  // Stopped part-way, everything is worked out again at the next evaluation, which
  // the instant's validity brings about.
  auto fail = [&](const std::wstring& why) {
    // Zero hashes make the next evaluation measure and age again.
    meshHash = 0;
    paramsHash = 0;
    status = L"Could not age the mesh: " + why;
    UpdateOutputValidity(tri, Interval(t, t));
    ShowStatus();
  };
  try {
    Evaluate(t, mc, tri);
  } catch (const std::bad_alloc&) {
    fail(L"out of memory.");
  } catch (const std::exception& e) {
    fail(WidenBytes(e.what()));
  }
}

wh::AgingSettings WildholdAgingMod::SettingsAt(TimeValue t, Switches& sw) {
  wh::AgingSettings s;
  IParamBlock2* pb = pblock;
  s.years = pb->GetFloat(ag_years, t);
  // A followed plant's age replaces the years parameter.
  if (WildholdObj* plant = FollowedPlant(pb, t)) {
    s.years = plant->YearsAt(t);
    sw.followed = true;
  }
  s.pace = pb->GetFloat(ag_pace, t);
  s.grime = pb->GetFloat(ag_grime, t);
  s.streaks = pb->GetFloat(ag_streaks, t);
  s.moss = pb->GetFloat(ag_moss, t);
  s.wet = pb->GetFloat(ag_wet, t);
  s.breakage = pb->GetFloat(ag_breakage, t);
  s.gone = pb->GetFloat(ag_gone, t);
  s.boarded = pb->GetFloat(ag_boarded, t);
  s.seed = pb->GetInt(ag_seed, t);
  s.ruinEvery = pb->GetInt(ag_ruinEvery, t);
  s.towerHeight = pb->GetFloat(ag_towerHeight, t);
  s.collapse = pb->GetFloat(ag_collapse, t);
  s.rubble = pb->GetFloat(ag_rubble, t);
  sw.breakGlass = pb->GetInt(ag_breakGlass, t) != 0;
  sw.grimeOn = pb->GetInt(ag_grimeOn, t) != 0;
  sw.grimeChannel = GrimeChannel(pb->GetInt(ag_mapChannel, t));
  // Stored for Measure and the mesh hash, so SettingsAt must run before either of them.
  unitsPerMetre = WildholdObj::SystemUnitsPerMetre();
  s.unitsPerMetre = unitsPerMetre;
  return s;
}

bool WildholdAgingMod::Measure(uint64_t hash) {
  const wh::MeshView view = input_.View();
  std::string error;
  bool ok = false;
  {
    // The prompt lasts only for this block, which ends before the status is set.
    PromptScope prompt(L"OstluneWildhold Aging: measuring rain, sun and shelter on every vertex...");
    std::vector<float> soup;
    BuildTriangleSoup(view, soup);
    // Identity matrix: the samples stay in the mesh's own space.
    wh::BuildVertexSamples(view, wh::RowMatrix{}, samples);
    fields.clear();
    // A result shorter or longer than the samples counts as failure, because heights and later
    // steps go by sample.
    ok = wh::MeasureFields(soup, samples, VertexMeasureSettings(unitsPerMetre), fields, error) &&
         fields.size() == samples.size();
    if (ok) {
      heights.resize(fields.size());
      for (std::size_t k = 0; k < fields.size(); ++k) heights[k] = fields[k].height;
      wh::FindGlassPanes(view, heights, unitsPerMetre, panes);
      wh::FindBuildings(view, unitsPerMetre, buildings);
    }
  }
  if (!ok) {
    status = L"Could not measure the mesh on the GPU: " + WidenBytes(error);
    meshHash = 0;
    return false;
  }
  meshHash = hash;
  // A new measurement sets the aged results aside even when the settings are unchanged.
  paramsHash = 0;
  return true;
}

void WildholdAgingMod::Age(const wh::AgingSettings& s, const Switches& sw) {
  const wh::MeshView view = input_.View();
  // With grime off, every vertex still gets a zero triple, which the count check in Evaluate
  // needs.
  if (sw.grimeOn) wh::ComputeWeathering(samples, fields, s, weathering, input_.materialIds);
  else weathering.assign(static_cast<std::size_t>(view.vertexCount), wh::Weathering{});
  if (sw.breakGlass) wh::BreakGlass(view, panes, s, edits);
  else wh::ClearEdits(edits, view.faceCount);
  // Towers are ruined on every aging pass, whatever the switches say.
  wh::RuinTowers(view, buildings, s, edits, &ruinedCount);
}

void WildholdAgingMod::Evaluate(TimeValue t, ModContext& mc, TriObject& tri) {
  Mesh& mesh = tri.GetMesh();
  const Interval valid = LocalValidity(t);
  AgingLocalData& local = LocalDataOf(mc);
  const int nV = mesh.getNumVerts(), nF = mesh.getNumFaces();
  // An empty mesh or a missing parameter block passes the mesh through unchanged.
  if (nV == 0 || nF == 0 || !pblock) {
    local.inputBox.Init();
    UpdateOutputValidity(tri, valid);
    return;
  }

  Switches sw;
  const wh::AgingSettings s = SettingsAt(t, sw);
  // The input is copied on every evaluation; only its hash decides whether measuring is repeated.
  CopyInputMesh(mesh, input_);
  local.inputBox = input_.box;
  const uint64_t h = InputMeshHash(input_.View(), unitsPerMetre);
  // Measure runs only when the mesh hash differs; if it fails, the mesh passes through with the
  // failure shown.
  if (h != meshHash && !Measure(h)) {
    UpdateOutputValidity(tri, valid);
    ShowStatus();
    return;
  }
  // The settings hash also takes the mesh hash.
  const uint64_t p = SettingsHash(h, s, sw.breakGlass, sw.grimeOn);
  if (p != paramsHash) {
    Age(s, sw);
    paramsHash = p;
  }

  // Results whose counts differ from this mesh are not written, and the mesh passes through.
  if (weathering.size() != static_cast<std::size_t>(nV) || edits.removed.size() != static_cast<std::size_t>(nF)) {
    UpdateOutputValidity(tri, valid);
    return;
  }
  WriteAgedMesh(mesh, input_, weathering, edits, sw.grimeChannel);
  // The mesh was rewritten, so its cached geometry and topology are dropped.
  mesh.InvalidateGeomCache();
  mesh.InvalidateTopologyCache();
  UpdateOutputValidity(tri, valid);

  status = wh::FormatWide(400,
                      L"Year %.1f%ls. Glass: %d panes, %d cracked, %d holed, %d gone, %d boarded. Ruined towers: %d "
                      L"of %d buildings. Grime in map channel %d, moss 2, salt 3.",
                      static_cast<double>(s.years), sw.followed ? L" (followed)" : L"", edits.paneCount,
                      edits.crackedCount, edits.holedCount, edits.goneCount, edits.boardedCount, ruinedCount,
                      static_cast<int>(buildings.BuildingCount()), sw.grimeChannel);
  ShowStatus();
}
