// Planning driver: planner settings from the parameters, the plan in object
// space, and the lookups of the node that holds the object.
#include "growth/plan/growth_planner.h"
#include "plants/driver_counts.h"
#include "plants/materials/plant_materials.h"
#include "plants/prompt_scope.h"
#include "common/wide_format.h"
#include "plants/wildhold_class_desc.h"
#include "plants/wildhold_obj.h"
#include "plants/wildhold_params.h"
#include "platform/host/scene/inode.h"
#include "platform/host/core/interface.h"

#include <algorithm>
#include <chrono>
#include <string>

namespace {

// False for a null node or a node with no object reference; a node matches when its reference
// resolves through FindBaseObject to object, so a node holding the object under modifiers also
// matches.
bool HoldsObject(INode* node, Object* object) {
  Object* ref = node ? node->GetObjectRef() : nullptr;
  return ref && ref->FindBaseObject() == object;
}

// World to object space: points through `inverse`; normals through the
// transpose of the object transform (the inverse-transpose of `inverse`).
struct ObjectSpaceMap {
  // Maps world-space points into object space.
  Matrix3 inverse;
  // The object-to-world transform, rebuilt here as the inverse of inverse.
  Matrix3 objectTm;

  explicit ObjectSpaceMap(const Matrix3& inv) : inverse(inv), objectTm(Inverse(inv)) {}

  void Apply(Point3& position, Point3& normal) const {
    position = position * inverse;
    // Each component is the normal dotted with a row of objectTm. Normalizing restores unit length
    // after scaling; for example, with an x scale of 2 the normal (1,0,0) becomes (2,0,0) and then
    // (1,0,0) again.
    normal = Point3(DotProd(normal, objectTm.GetRow(0)), DotProd(normal, objectTm.GetRow(1)),
                    DotProd(normal, objectTm.GetRow(2)))
                 .Normalize();
  }
  // Copies into a Point3, maps it and writes the components back in place.
  void Apply(float position[3], float normal[3]) const {
    Point3 p(position), n(normal);
    Apply(p, n);
    position[0] = p.x, position[1] = p.y, position[2] = p.z;
    normal[0] = n.x, normal[1] = n.y, normal[2] = n.z;
  }
  void Apply(wh::Vec3& position, wh::Vec3& normal) const {
    Point3 p(position.x, position.y, position.z), n(normal.x, normal.y, normal.z);
    Apply(p, n);
    position = wh::Vec3(p.x, p.y, p.z);
    normal = wh::Vec3(n.x, n.y, n.z);
  }
};

}  // namespace

// Builds a fresh map on each call, so each call also computes the inverse of inverse again.
void WildholdObj::PlanToObjectSpace(const Matrix3& inverse, float position[3], float normal[3]) {
  ObjectSpaceMap(inverse).Apply(position, normal);
}

WildholdObj* WildholdObj::OfNode(INode* node) {
  Object* ref = node ? node->GetObjectRef() : nullptr;
  Object* base = ref ? ref->FindBaseObject() : nullptr;
  // The static_cast relies on the class id check just before it; any other base object gives null.
  return (base && base->ClassID() == WILDHOLD_OBJ_CLASS_ID) ? static_cast<WildholdObj*>(base) : nullptr;
}

// Searches only the current selection and returns the first selected node holding the object; null
// without a core interface or object.
INode* WildholdObj::FindNodeOfObject(Object* object) {
  Interface* ip = GetCOREInterface();
  if (!ip || !object) return nullptr;
  const int n = ip->GetSelNodeCount();
  for (int i = 0; i < n; ++i) {
    INode* node = ip->GetSelNode(i);
    if (HoldsObject(node, object)) return node;
  }
  return nullptr;
}

// Depth-first from root: each child is tested before its subtree is searched, and the first match
// wins.
INode* WildholdObj::FindNodeInScene(INode* root, Object* object) {
  if (!root || !object) return nullptr;
  for (int i = 0; i < root->NumberOfChildren(); ++i) {
    INode* child = root->GetChildNode(i);
    if (HoldsObject(child, object)) return child;
    if (INode* found = FindNodeInScene(child, object)) return found;
  }
  return nullptr;
}

INode* WildholdObj::FindOwnNode() {
  if (INode* node = FindNodeOfObject(this)) return node;
  Interface* ip = GetCOREInterface();
  return ip ? FindNodeInScene(ip->GetRootNode(), this) : nullptr;
}

// The order matters: a pending preset is applied first, then a change of targets forces
// remeasuring, replanning and regrowing before planDirty is tested.
void WildholdObj::PlanGrowthIfDirty(TimeValue t, INode* node) {
  if (presetPending) ApplyPreset(t);
  if (TargetsChanged(t)) {
    measureDirty = 1;
    planDirty = 1;
    grownYear = -1.0f;
  }
  if (!planDirty) return;
  // An empty target list clears the plan and every measured sample, and marks the display dirty
  // only when there was something to clear.
  if (!pblock2 || pblock2->Count(pb_targets) == 0) {
    plan = wh::GrowthPlan();
    grownYear = -1.0f;
    planDirty = 0;
    // Nothing measured stays on display once the list is empty.
    if (!samples.empty() || !fields.empty()) displayDirty = 1;
    samples.clear();
    fields.clear();
    sampleClasses.clear();
    samplesBox.Init();
    return;
  }
  if (!node) node = FindOwnNode();
  // planDirty stays set here, so a later call plans once the node can be found.
  if (!node) return;  // not in the scene yet: plan once it is
  // Measures when nothing was measured yet or when measuring was marked dirty.
  if (samples.empty() || targetTriangles.triangles.empty() || measureDirty) MeasureSurfaces(t);
  // If measuring gave nothing, the plan is emptied and planDirty cleared, so later calls do not
  // retry until something marks it dirty again.
  if (samples.empty() || targetTriangles.triangles.empty()) {
    plan = wh::GrowthPlan();
    grownYear = -1.0f;
    planDirty = 0;
    return;
  }

  const auto start = std::chrono::steady_clock::now();
  // The BVH over the target triangles is built only when targetBvhBuilt is clear, reusing
  // bvhWorkspace's buffers.
  if (!targetBvhBuilt) {
    whbvh::BvhBuildForCasting(targetBvh, targetTriangles.triangles, 0, &bvhWorkspace);
    targetBvhBuilt = 1;
  }
  SyncBrushes();

  wh::PlannerSettings s;
  // The horizon is the larger of the frozen year and the end year, so one plan serves both time
  // modes; for example, frozen 20 and end 50 give 50.
  s.horizon = std::max(pblock2->GetFloat(pb_frozenYear, t), pblock2->GetFloat(pb_yearsAtEnd, t));
  s.weeds = pblock2->GetFloat(pb_weeds, t);
  s.grass = pblock2->GetFloat(pb_grass, t);
  s.meadow = pblock2->GetFloat(pb_meadow, t);
  // Climbing ivy is clamped at 0 and scaled by 0.5 plus half of the hanging ivy value, capped at
  // 2: curtains of 0, 1 and 2 or more give factors 0.5, 1.0 and 1.5, so climb 1 with curtains 1
  // gives 1.0.
  s.ivy = std::max(0.0f, pblock2->GetFloat(pb_ivyClimb, t)) *
          (0.5f + 0.5f * std::min(pblock2->GetFloat(pb_ivyCurtains, t), 2.0f));
  s.onCars = pblock2->GetFloat(pb_onCars, t);
  s.moss = pblock2->GetFloat(pb_moss, t);
  s.balconies = pblock2->GetFloat(pb_balconies, t);
  s.trees = pblock2->GetFloat(pb_trees, t);
  s.plantSize = pblock2->GetFloat(pb_plantSize, t);
  s.pace = pblock2->GetFloat(pb_pace, t);
  // The area centre is the node's object-transform translation, in world space, like the samples
  // the planner reads.
  const Matrix3 objectTm = node->GetObjectTM(t);
  const Point3 centre = objectTm.GetTrans();
  s.areaCentre[0] = centre.x;
  s.areaCentre[1] = centre.y;
  s.areaCentre[2] = centre.z;
  s.areaRadius = pblock2->GetFloat(pb_areaRadius, t);
  s.areaFalloff = pblock2->GetFloat(pb_areaFalloff, t);
  // Fixed at four million plants, independent of the maxPoints parameter.
  s.plantLimit = 4000000;
  // The parameter is in millions of triangles; the default 25 becomes 25e6.
  s.budget = pblock2->GetFloat(pb_budget, t) * 1e6f;
  s.seed = pblock2->GetInt(pb_seed, t);
  s.sampleDensity = measuredDensity;

  wh::GrowthPlan next;
  {
    PromptScope prompt(L"OstluneWildhold: planning the growth...");
    std::string error;
    ++DriverCounts().plans;
    // On a refusal the plan comes back empty, which grows nothing.
    wh::PlanGrowth(targetTriangles, samples, fields, targetBvh, measuredUnitsPerMetre, s, next, error);
  }

  // The planner works in world space; plants and vine stroke points are mapped back into object
  // space before the plan is stored.
  const ObjectSpaceMap toObject(Inverse(objectTm));
  for (wh::PlannedPlant& p : next.plants) toObject.Apply(p.position, p.normal);
  for (wh::PlannedVine& v : next.vines)
    for (wh::StrokePoint& sp : v.path) toObject.Apply(sp.position, sp.normal);

  plan = std::move(next);
  planDirty = 0;
  // Setting grownYear to -1 makes the next growth pass rebuild from the new plan.
  grownYear = -1.0f;
  AssignPlantMaterials(node);

  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The thinning note is added only when the planner thinned the plan below 0.999.
  planText = wh::FormatWide(256, L"Plan: %zu plants, %zu vines over %.0f years (%.1f s)%ls", plan.plants.size(),
                        plan.vines.size(), static_cast<double>(plan.horizon), seconds,
                        plan.thinning < 0.999f ? L"; thinned to fit the budget" : L"");
}
