// Measuring driver: the targets' world triangles with their city material ids,
// scattered samples without water, thinned to the point limit and measured.
#include "growth/measure/sample_steps.h"
#include "growth/measure/surface_measure.h"
#include "plants/aging_calls.h"
#include "plants/driver_counts.h"
#include "plants/measure_steps.h"
#include "plants/prompt_scope.h"
#include "common/wide_format.h"
#include "plants/wildhold_obj.h"
#include "plants/wildhold_params.h"
#include "plants/world_faces.h"
#include "platform/host/scene/inode.h"
#include "platform/host/core/interface.h"
#include "platform/host/core/units.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <iterator>
#include <memory>
#include <new>
#include <string>

namespace {

// Faces below this area get no samples; the same figure appears in the status when every face is
// that small.
constexpr float kMinTriangleArea = 0.01f;  // square metres

// What GatherTargets collects: the world triangle soup with one material id per triangle, how many
// city and other objects gave faces, and tallies of the faces left out.
struct Gathered {
  wh::TargetTriangles targets;
  int cityObjects = 0;
  int otherObjects = 0;
  LeftOutFaces leftOut;
};

// Appends every face of every target that has a triangle form, in world space.
void GatherTargets(IParamBlock2* pb, TimeValue t, Gathered& out) {
  const int count = pb->Count(pb_targets);
  for (int i = 0; i < count; ++i) {
    INode* node = pb->GetINode(pb_targets, t, i);
    // Null nodes, and nodes whose evaluated object gives no faces, are skipped and not counted.
    if (!node) continue;
    const bool city = IsCityObject(node);
    if (!AppendWorldFaces(node, node->EvalWorldState(t).obj, t, city, out.targets.triangles, out.targets.materialIds,
                          &out.leftOut))
      continue;
    if (city) ++out.cityObjects;
    else ++out.otherObjects;
  }
}

// Clears the measuring mark however the pass ends; a pass cut short by an
// exception leaves no half-measured samples behind.
class MeasuringMark {
public:
  // Records how many exceptions are in flight at construction, so the destructor can tell its own
  // pass unwinding from a normal exit even inside another unwind.
  explicit MeasuringMark(WildholdObj& obj) : obj_(obj), exceptions_(std::uncaught_exceptions()) {
    obj_.measuring = 1;
  }
  ~MeasuringMark() {
    obj_.measuring = 0;
    // More uncaught exceptions than at construction means this pass is being unwound.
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

// Every pass uses the same fixed settings and seed; only units per metre varies.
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

// The status of a pass whose targets gave no triangle: what the list holds.
std::wstring NoTrianglesText(int listed, const Gathered& g) {
  // Causes are checked in order: an empty list, non-finite positions, missing vertices, then no
  // faces at all. Only the first cause that applies is reported.
  if (listed == 0) return L"Add a OstluneCity (or any mesh) to the list.";
  if (g.leftOut.notFinite > 0) {
    return wh::FormatWide(256, L"Nothing to measure: %zu face(s) lie where world positions are not finite numbers.",
                          g.leftOut.notFinite);
  }
  if (g.leftOut.missingVertex > 0) {
    return wh::FormatWide(256, L"Nothing to measure: %zu face(s) name vertices their mesh lacks.",
                          g.leftOut.missingVertex);
  }
  return L"Nothing to measure: the objects have no faces.";
}

}  // namespace

bool WildholdObj::UnitIsMetre(TimeValue t, bool city) {
  // With no block, units reads as 0.
  const int units = pblock2 ? pblock2->GetInt(pb_units, t) : 0;
  // A value of 1 forces metres. A value of 0 means metres only when a city object was measured.
  // Any other value uses system units.
  return units == 1 || (units == 0 && city);
}

float WildholdObj::SystemUnitsPerMetre() {
  const double metresPerUnit = GetSystemUnitScale(UNITS_METERS);
  // A scene without a usable unit scale, or one too small for the inverse to be a
  // number, is taken as metres.
  if (!(metresPerUnit > 0.0) || !std::isfinite(metresPerUnit)) return 1.0f;
  // For example, 0.01 metres per unit (centimetres) gives 100 units per metre.
  const auto upm = static_cast<float>(1.0 / metresPerUnit);
  return std::isfinite(upm) ? upm : 1.0f;
}

float WildholdObj::UnitsPerMetreFor(TimeValue t, bool cityMeasured) {
  return UnitIsMetre(t, cityMeasured) ? 1.0f : SystemUnitsPerMetre();
}

void WildholdObj::MeasureSurfaces(TimeValue t) {
  // Returns at once while a pass is already running or when there is no block.
  if (measuring || !pblock2) return;
  // A pass cut short leaves no samples: the status says why, not what it said before.
  auto fail = [this](const std::wstring& reason) {
    statusText = L"Measuring failed: " + reason + L".";
    displayDirty = 1;
    ShowStatus();
  };
  try {
    MeasureSurfacesNow(t);
  } catch (const std::bad_alloc&) {
    // Out of memory records a failure with only its flag set. Both kinds of failure put their
    // reason in the status and are rethrown to the caller.
    measureFailure = wh::MeasureFailure{true, {}};
    fail(L"out of memory");
    throw;
  } catch (const std::exception& e) {
    fail(wh::Widen(e.what()));
    throw;
  }
}

void WildholdObj::MeasureSurfacesNow(TimeValue t) {
  // Constructed first, so the measuring flag covers the whole pass and the destructor clears the
  // samples if anything below throws.
  MeasuringMark mark(*this);
  // Cleared before any work, so it stays 0 after an empty or failed pass too.
  measureDirty = 0;
  measureFailure = wh::MeasureFailure{};
  samples.clear();
  fields.clear();
  sampleClasses.clear();
  samplesBox.Init();
  const auto start = std::chrono::steady_clock::now();

  Gathered g;
  GatherTargets(pblock2, t, g);
  // No material ids means no target gave a triangle; the old samples are already cleared above.
  if (g.targets.materialIds.empty()) {
    statusText = NoTrianglesText(pblock2->Count(pb_targets), g);
    displayDirty = 1;
    ShowStatus();
    return;
  }

  // One city object is enough to measure the whole gather in city units.
  const bool cityMeasured = g.cityObjects > 0;
  const float upm = UnitsPerMetreFor(t, cityMeasured);
  // The area is converted to square metres and floored at 1e-6, so the division below never
  // divides by zero. For example, 2,000,000 square units at 10 units per metre give 20,000 m2.
  const double area =
      std::max(wh::SoupArea(g.targets.triangles) / (static_cast<double>(upm) * static_cast<double>(upm)), 1e-6);
  const int maxPoints = pblock2->GetInt(pb_maxPoints, t);
  // Density is capped so that density times area stays within the point limit. For example, 5
  // points/m2 asked, 100,000 points at most and 50,000 m2 give min(5, 2) = 2.
  const float density = static_cast<float>(
      std::min(static_cast<double>(pblock2->GetFloat(pb_pointsPerSqMetre, t)), maxPoints / area));

  std::string error;
  bool ok = false;
  wh::MeasureFailure failure;
  wh::KeptSamples scatter;
  {
    // The prompt covers both scattering and measuring.
    PromptScope prompt(L"OstluneWildhold: measuring the surfaces on the GPU...");
    ++DriverCounts().measures;
    // Only the samples the point limit keeps are made: a vast target at a small
    // density could otherwise ask for far more than the limit before thinning.
    scatter = wh::ScatterKeptSamples(g.targets.triangles, g.targets.materialIds, upm, density, kMinTriangleArea,
                                     maxPoints, samples);
    // Recorded even when the pass then fails.
    waterDropped = scatter.waterDropped;
    // With no samples, ok stays false and the cases below give the reason.
    if (!samples.empty()) {
      ok = wh::MeasureFields(g.targets.triangles, samples, MeasuringSettings(upm), fields, error, nullptr,
                             &bvhWorkspace, &failure);
    }
  }

  if (!ok) {
    samples.clear();
    fields.clear();
    // Nothing scattered means every face fell under the area threshold; all scattered samples
    // dropped means all of them lay on water. Only a failure of the measurement itself keeps its
    // failure detail.
    if (scatter.scattered == 0) {
      statusText = wh::FormatWide(256, L"Nothing to measure: every face is smaller than %.2f m2 (%g units = 1 m).",
                                  static_cast<double>(kMinTriangleArea), static_cast<double>(upm));
    } else if (scatter.scattered == scatter.waterDropped) {
      statusText = L"Nothing to measure: every sample lies on water.";
    } else {
      statusText = L"GPU measurement failed: " + wh::Widen(error);
      measureFailure = std::move(failure);
    }
    displayDirty = 1;
    ShowStatus();
    return;
  }

  // Each sample's class comes from the material id of its triangle. An index outside the triangle
  // list falls back to id 0.
  sampleClasses.resize(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const int32_t tri = samples[i].triangle;
    const bool known = tri >= 0 && static_cast<std::size_t>(tri) < g.targets.materialIds.size();
    sampleClasses[i] = SurfaceClassOf(known ? g.targets.materialIds[static_cast<std::size_t>(tri)] : 0u);
    samplesBox += Point3(samples[i].position);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  statusText = wh::FormatWide(256, L"%d object(s), %.1f M triangles\n%.2f M points (%.2f/m2), %.1f s\n%ls",
                          g.cityObjects + g.otherObjects, static_cast<double>(g.targets.materialIds.size()) / 1e6,
                          static_cast<double>(samples.size()) / 1e6, static_cast<double>(density), seconds,
                          cityMeasured ? L"OstluneCity: 1 unit = 1 m" : L"system units");
  measuredUnitsPerMetre = upm;
  // This records the density kept, not the density asked. For example, 40,000 samples over 20,000
  // m2 give 2.0.
  measuredDensity = static_cast<float>(static_cast<double>(samples.size()) / area);
  // The triangles are taken over only after success. Their BVH is marked unbuilt and the
  // generation count rises by one.
  targetTriangles = std::move(g.targets);
  targetBvhBuilt = 0;
  ++targetGeneration;
  nodeTmValid = 0;
  displayDirty = 1;
  // Resetting the hash to 0 makes the call below store the current hash and report no change, so
  // later checks compare against the targets as they were measured.
  targetHash = 0;
  TargetsChanged(t);
  ShowStatus();
}

// Returns true only when the new hash differs from a stored non-zero one; a call with the hash at
// 0 only stores the new hash.
bool WildholdObj::TargetsChanged(TimeValue t) {
  if (!pblock2) return false;
  WordHash h;
  const int count = pblock2->Count(pb_targets);
  // The count is hashed first, and each missing node adds -1, so adding or removing entries
  // changes the hash.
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
    // An empty box adds no corners; the transform rows are hashed either way, so moving a node
    // still changes the hash.
    if (!box.IsEmpty()) {
      for (const Point3& p : {box.pmin * tm, box.pmax * tm}) {
        h.AddFloat(p.x);
        h.AddFloat(p.y);
        h.AddFloat(p.z);
      }
    }
    // All four rows are hashed, the translation row included.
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
