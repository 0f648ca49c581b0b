// Measuring driver: the targets' world triangles with their city material ids,
// scattered samples without water, thinned to the point limit and measured.
#include "growth/measure/surface_measure.h"
#include "growth/measure/surface_sampler.h"
#include "plants/aging_calls.h"
#include "plants/driver_counts.h"
#include "plants/measure_steps.h"
#include "plants/prompt_scope.h"
#include "plants/system_units.h"
#include "plants/wide_format.h"
#include "plants/wildhold_obj.h"
#include "plants/wildhold_params.h"
#include "platform/host/scene/inode.h"
#include "platform/host/core/interface.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <iterator>
#include <memory>
#include <string>

namespace {

constexpr float kMinTriangleArea = 0.01f;  // square metres

bool IsCityObject(INode* node) {
  Object* ref = node->GetObjectRef();
  Object* base = ref ? ref->FindBaseObject() : nullptr;
  if (!base) return false;
  MSTR name;
  base->GetClassName(name, true);
  return name == L"OstluneCity";
}

bool IsFinitePoint(const Point3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

struct FreeConverted {
  Object* evaluated;
  void operator()(TriObject* tri) const {
    if (tri != evaluated) tri->DeleteThis();
  }
};

struct Gathered {
  wh::TargetTriangles targets;
  int cityObjects = 0;
  int otherObjects = 0;
};

// Appends every face of every target that has a triangle form, in world space.
void GatherTargets(IParamBlock2* pb, TimeValue t, Gathered& out) {
  const int count = pb->Count(pb_targets);
  for (int i = 0; i < count; ++i) {
    INode* node = pb->GetINode(pb_targets, t, i);
    if (!node) continue;
    Object* obj = node->EvalWorldState(t).obj;
    if (!obj || !obj->CanConvertToType(triObjectClassID)) continue;
    const bool city = IsCityObject(node);
    // The converted mesh is freed however the gathering ends, unless it is the
    // evaluated object itself.
    std::unique_ptr<TriObject, FreeConverted> tri(static_cast<TriObject*>(obj->ConvertToType(t, triObjectClassID)),
                                                  FreeConverted{obj});
    if (!tri) continue;
    const Matrix3 tm = node->GetObjectTM(t);
    const Mesh& mesh = tri->GetMesh();
    const std::size_t nv = mesh.verts.size();
    for (const Face& f : mesh.faces) {
      // A face that names a vertex the mesh lacks, or has a corner that is not a
      // finite point, is broken scene data: leave it out, so that it poisons
      // neither the measured area nor the density.
      if (f.v[0] >= nv || f.v[1] >= nv || f.v[2] >= nv) continue;
      const Point3 corners[3] = {mesh.verts[f.v[0]] * tm, mesh.verts[f.v[1]] * tm, mesh.verts[f.v[2]] * tm};
      if (!std::all_of(std::begin(corners), std::end(corners), IsFinitePoint)) continue;
      for (const Point3& p : corners) out.targets.triangles.insert(out.targets.triangles.end(), {p.x, p.y, p.z});
      out.targets.materialIds.push_back(city ? static_cast<uint32_t>(f.getMatID()) + 1u : 0u);
    }
    if (city) ++out.cityObjects;
    else ++out.otherObjects;
  }
}

// Clears the measuring mark however the pass ends; a pass cut short by an
// exception leaves no half-measured samples behind.
class MeasuringMark {
public:
  explicit MeasuringMark(WildholdObj& obj) : obj_(obj), exceptions_(std::uncaught_exceptions()) {
    obj_.measuring = 1;
  }
  ~MeasuringMark() {
    obj_.measuring = 0;
    if (std::uncaught_exceptions() > exceptions_) {
      obj_.samples.clear();
      obj_.fields.clear();
      obj_.sampleClasses.clear();
      obj_.samplesBox.Init();
    }
  }
  MeasuringMark(const MeasuringMark&) = delete;
  MeasuringMark& operator=(const MeasuringMark&) = delete;

private:
  WildholdObj& obj_;
  int exceptions_;
};

std::wstring Widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

wh::MeasureSettings MeasuringSettings(float unitsPerMetre) {
  wh::MeasureSettings settings;
  settings.unitsPerMetre = unitsPerMetre;
  settings.skyRays = 32;
  settings.rainRays = 8;
  settings.rainCone = 20.0f;
  settings.sunSteps = 8;
  settings.sunTilt = 40.0f;
  settings.sunAzimuth = 0.0f;
  settings.openRadius = 1.5f;
  settings.wallReach = 4.0f;
  settings.nearOffset = 0.05f;
  settings.farOffset = 0.6f;
  settings.maxDrop = 50.0f;
  settings.seed = 1;
  return settings;
}

}  // namespace

float WildholdObj::UnitsPerMetreFor(TimeValue t, bool cityMeasured) {
  const int units = pblock2 ? pblock2->GetInt(pb_units, t) : 0;
  if (units == 1 || (units == 0 && cityMeasured)) return 1.0f;
  return SystemUnitsPerMetre();
}

void WildholdObj::MeasureSurfaces(TimeValue t) {
  if (measuring || !pblock2) return;
  MeasuringMark mark(*this);
  measureDirty = 0;
  samples.clear();
  fields.clear();
  sampleClasses.clear();
  samplesBox.Init();
  const auto start = std::chrono::steady_clock::now();

  Gathered g;
  GatherTargets(pblock2, t, g);
  if (g.targets.materialIds.empty()) {
    statusText = pblock2->Count(pb_targets) > 0 ? L"Nothing to measure: the objects have no faces."
                                                : L"Add a OstluneCity (or any mesh) to the list.";
    displayDirty = 1;
    ShowStatus();
    return;
  }

  const bool cityMeasured = g.cityObjects > 0;
  const float upm = UnitsPerMetreFor(t, cityMeasured);
  const double area =
      std::max(SoupArea(g.targets.triangles) / (static_cast<double>(upm) * static_cast<double>(upm)), 1e-6);
  const int maxPoints = pblock2->GetInt(pb_maxPoints, t);
  const float density = static_cast<float>(
      std::min(static_cast<double>(pblock2->GetFloat(pb_pointsPerSqMetre, t)), maxPoints / area));

  std::string error;
  bool ok = false;
  {
    PromptScope prompt(L"OstluneWildhold: measuring the surfaces on the GPU...");
    ++DriverCounts().measures;
    wh::ScatterSurfaceSamples(g.targets.triangles, upm, density, samples, kMinTriangleArea);
    waterDropped = DropWaterSamples(samples, g.targets.materialIds);
    ThinSamples(samples, maxPoints);
    ok = wh::MeasureFields(g.targets.triangles, samples, MeasuringSettings(upm), fields, error);
  }

  if (!ok) {
    samples.clear();
    fields.clear();
    statusText = L"GPU measurement failed: " + Widen(error);
    displayDirty = 1;
    ShowStatus();
    return;
  }

  sampleClasses.resize(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const int32_t tri = samples[i].triangle;
    const bool known = tri >= 0 && static_cast<std::size_t>(tri) < g.targets.materialIds.size();
    sampleClasses[i] = SurfaceClassOf(known ? g.targets.materialIds[static_cast<std::size_t>(tri)] : 0u);
    samplesBox += Point3(samples[i].position);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  statusText = FormatWide(256, L"%d object(s), %.1f M triangles\n%.2f M points (%.2f/m2), %.1f s\n%ls",
                          g.cityObjects + g.otherObjects, static_cast<double>(g.targets.materialIds.size()) / 1e6,
                          static_cast<double>(samples.size()) / 1e6, static_cast<double>(density), seconds,
                          cityMeasured ? L"OstluneCity: 1 unit = 1 m" : L"system units");
  measuredUnitsPerMetre = upm;
  measuredDensity = static_cast<float>(static_cast<double>(samples.size()) / area);
  targetTriangles = std::move(g.targets);
  targetBvhBuilt = 0;
  nodeTmValid = 0;
  displayDirty = 1;
  targetHash = 0;
  TargetsChanged(t);
  ShowStatus();
}

bool WildholdObj::TargetsChanged(TimeValue t) {
  if (!pblock2) return false;
  WordHash h;
  const int count = pblock2->Count(pb_targets);
  h.AddFloat(static_cast<float>(count));
  for (int i = 0; i < count; ++i) {
    INode* node = pblock2->GetINode(pb_targets, t, i);
    if (!node) {
      h.AddFloat(-1.0f);
      continue;
    }
    Box3 box;
    Object* evaluated = node->EvalWorldState(t).obj;
    // A follower's ruins and planks change with this object's years; what it was
    // given does not, so growing over the timeline measures and plans only once.
    if (!AgingCalls().followerInputBox(node, this, t, box) && evaluated) evaluated->GetDeformBBox(t, box);
    const Matrix3 tm = node->GetObjectTM(t);
    if (!box.IsEmpty()) {
      for (const Point3& p : {box.pmin * tm, box.pmax * tm}) {
        h.AddFloat(p.x);
        h.AddFloat(p.y);
        h.AddFloat(p.z);
      }
    }
    for (int r = 0; r < 4; ++r) {
      const Point3 row = tm.GetRow(r);
      h.AddFloat(row.x);
      h.AddFloat(row.y);
      h.AddFloat(row.z);
    }
  }
  if (targetHash == 0) {
    targetHash = h.h;
    return false;
  }
  if (h.h == targetHash) return false;
  targetHash = h.h;
  return true;
}
