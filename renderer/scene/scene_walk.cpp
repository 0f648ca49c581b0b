#include "renderer/scene/scene_walk.h"

#include "platform/host/core/interface.h"
#include "platform/host/materials/mtl.h"
#include "platform/host/scene/inode.h"
#include "renderer/bridges/bridge_checks.h"
#include "renderer/bridges/bridges.h"
#include "renderer/lights/unit_scale.h"
#include "renderer/materials/param_lookup.h"
#include "renderer/sky/sky_object.h"

#include <cmath>
#include <vector>

namespace {

constexpr float kDegToRad = 0.017453292519943295f;

// Metres per scene unit: the system unit scale when the settings ask for it and
// it is usable, else 1.
float WalkUnitScale(const RenderSettings& settings) { return settings.unitMode == 0 ? 1.0f : SceneMetresPerUnit(); }

// Scales a volume's transform from world units to metres and inverts it; false
// when the result cannot be inverted (a product's rows, or a host transform gone
// degenerate).
bool FinishVolumeTransform(CloudVolume* volume, float unitScale) {
  if (unitScale != 1.0f) volume->toWorld *= ScaleMatrix(Point3(unitScale, unitScale, unitScale));
  return InvertTransform(volume->toWorld, &volume->toLocal);
}

void AppendVolume(CloudVolume&& volume, INode* node, GatheredScene* scene) {
  if (!FinishVolumeTransform(&volume, scene->unitScale)) return;
  volume.handle = static_cast<uint32_t>(node->GetHandle());
  scene->volumes.push_back(std::move(volume));
}

bool NamesASun(const MSTR& lowerName) {
  for (const wchar_t* word : {L"sun", L"direct", L"daylight"})
    if (lowerName.find(word) != MSTR::npos) return true;
  return false;
}

// The first light sets the sun; the first light whose class names a sun sets it
// again and ends the search.
void LightTest(INode* node, TimeValue t, GatheredScene* scene) {
  if (scene->sunLocked) return;
  Object* evaluated = node->EvalWorldState(t).obj;
  if (!evaluated || evaluated->SuperClassID() != LIGHT_CLASS_ID) return;
  const bool sun = NamesASun(LowerClassName(evaluated));
  if (!sun && scene->sunFound) return;
  const Point3 z = node->GetNodeTM(t).GetRow(2);
  const float length = z.Length();
  const Point3 dir = length > 1e-12f ? z / length : Point3(0.0f, 0.0f, 1.0f);
  scene->sunDir = {dir.x, dir.y, dir.z};
  scene->sunFound = true;
  if (sun) scene->sunLocked = true;
}

bool IsMeshLike(Object* evaluated) {
  return evaluated && evaluated->SuperClassID() == GEOMOBJECT_CLASS_ID &&
         evaluated->CanConvertToType(triObjectClassID) != 0;
}

bool HasCloudMaterial(INode* node) {
  Mtl* material = node->GetMtl();
  return material && material->ClassID() == kCloudMaterialClassId;
}

// What one node adds to the scene.
void VisitNode(INode* node, TimeValue t, GatheredScene* scene) {
  Object* ref = node->GetObjectRef();
  Object* base = ref ? ref->FindBaseObject() : nullptr;
  const bool cloudObject = base && base->ClassID() == kCloudObjectClassId;
  if (base && base->ClassID() == owsky::SKY_HELPER_CLASS_ID) {
    if (!scene->skyHelperRead) {
      if (auto* sky = dynamic_cast<owsky::OWSkyObject*>(base)) {
        sky->ReadSkyHelper(t, &scene->settings);
        scene->skyHelperRead = true;
      }
    }
  } else if (base && !cloudObject && HasCloudMaterial(node) && IsMeshLike(node->EvalWorldState(t).obj)) {
    // A shape cloud never joins the lightning targets.
    CloudVolume volume;
    if (GatherShapeNode(node, t, scene->unitScale, scene->fixedShapeResolution, &volume))
      AppendVolume(std::move(volume), node, scene);
  } else if (base && base->ClassID() == kTornadoObjectClassId) {
    GatherTornadoNode(node, t, scene);
  } else if (base && !cloudObject && base->SuperClassID() == GEOMOBJECT_CLASS_ID) {
    scene->meshNodes.push_back(node);
  }
  if (cloudObject) {
    CloudVolume volume;
    if (GatherCloudNode(node, t, &volume)) AppendVolume(std::move(volume), node, scene);
  } else {
    LightTest(node, t, scene);
  }
}

}  // namespace

Point3 GatherScene(INode* root, TimeValue t, bool finalRender, GatheredScene* scene) {
  scene->settings = GlobalRenderSettings();
  scene->unitScale = WalkUnitScale(scene->settings);
  WalkSceneNode(root, t, finalRender, scene);

  const RenderSettings& s = scene->settings;
  if (s.ltOn != 0 && s.ltObjects != 0) {
    for (INode* node : scene->meshNodes) CollectTallPoints(node, t, scene);
    PickStrikeTargets(scene, s.ltGroundZ, s.ltMinHeight);
  }
  if (s.useSceneSun == 0 || !scene->sunFound) {
    const float a = s.sunAzimuth * kDegToRad, e = s.sunElevation * kDegToRad;
    scene->sunDir = {std::sin(a) * std::cos(e), std::cos(a) * std::cos(e), std::sin(e)};
  }
  Point3 background(0.0f, 0.0f, 0.0f);
  if (Interface* ip = GetCOREInterface()) {
    Interval valid = FOREVER;
    background = ip->GetBackGround(t, valid);
  }
  scene->background = {background.x, background.y, background.z};
  return background;
}

void WalkSceneNode(INode* node, TimeValue t, bool finalRender, GatheredScene* scene) {
  // Depth first in child order, without recursion: scene trees can be deep.
  std::vector<INode*> stack;
  if (node) stack.push_back(node);
  while (!stack.empty()) {
    INode* n = stack.back();
    stack.pop_back();
    // A hidden or unrenderable node adds nothing, but its children may.
    if (!n->IsNodeHidden(TRUE) && (!finalRender || n->Renderable())) VisitNode(n, t, scene);
    for (int i = n->NumberOfChildren() - 1; i >= 0; --i)
      if (INode* child = n->GetChildNode(i)) stack.push_back(child);
  }
}
