/*
 * Converts light nodes into engine mesh-light records and stops once the engine's light limit is
 * reached. Lights that are off, direct or ambient are skipped, as are classes whose name mentions
 * sun or sky. Positions and sizes are scaled by sigma. Lights with a photometric part take their
 * emitter shape, camera visibility and spread from that part, and their intensity from candela
 * with inverse-square decay. Other lights keep the host's intensity and decay settings. When
 * OW_DEBUG_LIGHTS is set, each record is also logged to a developer file.
 */
#include "renderer/lights/scene_lights.h"

#include "common/developer_folder.h"
#include "common/wide_format.h"
#include "platform/host/scene/custom_attrib.h"
#include "platform/host/scene/inode.h"
#include "platform/host/scene/light_object.h"
#include "renderer/lights/unit_scale.h"
#include "renderer/materials/param_lookup.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kDegToRad = kPi / 180.0f;
// Candela to the engine's light units.
constexpr float kCandelaScale = 3e-5f;
// A spread at or above 179.5 degrees sets no cone.
constexpr float kNoSpread = 179.5f;

bool Contains(const MSTR& text, const MCHAR* word) { return text.find(word) != MSTR::npos; }

void Store(float out[3], const Point3& p) {
  out[0] = p.x;
  out[1] = p.y;
  out[2] = p.z;
}

// The light object or its first sub-animatable that answers the photometric
// interface; owner is the light when the part is a sub-animatable.
IPhotometricLight* FindPhotometricPart(LightObject* light, Animatable*& part, Animatable*& owner) {
  part = owner = nullptr;
  // The light itself is tried first. Its sub-animatables are searched only when it does not
  // answer, and the first match wins.
  if (auto* photo = static_cast<IPhotometricLight*>(light->GetInterface(PHOTOMETRIC_LIGHT_INTERFACE))) {
    part = light;
    return photo;
  }
  for (int i = 0; i < light->NumSubs(); ++i) {
    Animatable* sub = light->SubAnim(i);
    if (!sub) continue;
    if (auto* photo = static_cast<IPhotometricLight*>(sub->GetInterface(PHOTOMETRIC_LIGHT_INTERFACE))) {
      part = sub;
      owner = light;
      return photo;
    }
  }
  return nullptr;
}

void SetEmitter(IPhotometricLight* photo, const Matrix3& tm, float sigma, TimeValue t, owgpu::MeshLight& rec) {
  const int type = photo->GetEmitterType();
  // Axes are transformed as directions, without translation, and then scaled by sigma like the
  // positions.
  const auto axis = [&](const Point3& v) { return VectorTransform(tm, v) * sigma; };
  if (type == kEmitterRectangleA || type == kEmitterRectangleB) {
    Point3 p[4];
    // Fewer than four points leaves the record unchanged.
    if (photo->GetShapePoints(p, 4) <= 3) return;
    Store(rec.position, (((p[0] + p[1] + p[2] + p[3]) * 0.25f) * tm) * sigma);
    // axisU and axisV are half-edges reaching from the centre to the middle of the sides. For
    // example, a 2 x 1 rectangle gives axes of length 1 and 0.5.
    Store(rec.axisU, axis((p[1] - p[0]) * 0.5f));
    Store(rec.axisV, axis((p[3] - p[0]) * 0.5f));
    rec.shape = owgpu::kLightRectangle;
    rec.oneSided = 1;
  } else if (type == kEmitterDiscA || type == kEmitterDiscB || type == kEmitterSphereA || type == kEmitterSphereB) {
    // Discs and spheres keep the node position set by the caller, and their radius is laid along
    // local x and y.
    const float r = photo->GetRadius(t);
    Store(rec.axisU, axis(Point3(r, 0.0f, 0.0f)));
    Store(rec.axisV, axis(Point3(0.0f, r, 0.0f)));
    const bool disc = type == kEmitterDiscA || type == kEmitterDiscB;
    rec.shape = disc ? owgpu::kLightDisc : owgpu::kLightSphere;
    rec.oneSided = disc ? 1 : 0;
  } else if (type == kEmitterCylinderA || type == kEmitterCylinderB || type == kEmitterCylinderC ||
             type == kEmitterCylinderD) {
    Point3 p[2];
    if (photo->GetShapePoints(p, 2) <= 1) return;
    Store(rec.position, (((p[0] + p[1]) * 0.5f) * tm) * sigma);
    Store(rec.axisU, axis((p[1] - p[0]) * 0.5f));
    rec.shape = owgpu::kLightCylinder;
  }
}

void SetVisibility(Animatable* part, Animatable* owner, TimeValue t, owgpu::MeshLight& rec) {
  // Every custom attribute that answers the visibility interface is read in turn, so the last one
  // found decides.
  if (ICustAttribContainer* attribs = part->GetCustAttribContainer()) {
    for (int i = 0; i < attribs->GetNumCustAttribs(); ++i) {
      CustAttrib* attrib = attribs->GetCustAttrib(i);
      auto* visibility = attrib ? static_cast<ILightCameraVisibility*>(
                                      attrib->GetInterface(LIGHT_CAMERA_VISIBILITY_INTERFACE))
                                : nullptr;
      if (visibility) rec.visibleToCamera = visibility->GetVisibleToCamera(t) ? 1 : 0;
    }
  }
  bool visible = false;
  // A visibleToCamera parameter on the owning light overrides any attribute value.
  if (owner && GetBoolParam(owner, t, {L"visibleToCamera"}, visible)) rec.visibleToCamera = visible ? 1 : 0;
}

void LogLight(const MSTR& className, const LightState& ls, const owgpu::MeshLight& rec, bool photometric) {
  const std::wstring line = wh::FormatWide(
      className.size() + 256,
      L"light %ls intens %.4f col %.5f %.5f %.5f pos %.2f %.2f %.2f shape %d decay %d R %.3f photo %d type %d on %d\n",
      className.c_str(), static_cast<double>(ls.intens), static_cast<double>(rec.color[0]),
      static_cast<double>(rec.color[1]), static_cast<double>(rec.color[2]), static_cast<double>(rec.position[0]),
      static_cast<double>(rec.position[1]), static_cast<double>(rec.position[2]), rec.shape, rec.decay,
      static_cast<double>(rec.decayRadius), photometric ? 1 : 0, ls.type, ls.on ? 1 : 0);
  wh::AppendDeveloperLog("lights_debug.txt", wh::Narrow(line));
}

}  // namespace

void AddSceneLights(const std::vector<INode*>& lightNodes, TimeValue t, float sigma, const RenderSettings& settings,
                    owgpu::MeshScene& scene) {
  const bool debug = std::getenv("OW_DEBUG_LIGHTS") != nullptr;
  for (INode* node : lightNodes) {
    // The limit is checked before each light, and reaching it drops all remaining nodes.
    if (scene.lights.size() >= owgpu::kMaxMeshLights) return;
    Object* obj = node ? node->EvalWorldState(t).obj : nullptr;
    if (!obj || obj->SuperClassID() != LIGHT_CLASS_ID) continue;
    auto* light = static_cast<LightObject*>(obj);
    LightState ls;
    Interval valid = FOREVER;
    if (light->EvalLightState(t, valid, &ls) != REF_SUCCEED || !ls.on || ls.type == DIRECT_LGT ||
        ls.type == AMBIENT_LGT)
      continue;
    const MSTR className = LowerClassName(light);
    // These are substring matches, so any class name containing "sun" or "sky" is skipped.
    if (Contains(className, L"sun") || Contains(className, L"sky")) continue;

    owgpu::MeshLight rec;
    const Matrix3 tm = node->GetObjectTM(t);
    Store(rec.position, tm.GetTrans() * sigma);
    // The light points down its local -z axis; the row is normalised and then negated.
    Store(rec.direction, -tm.GetRow(2).Normalize());

    Animatable* part = nullptr;
    Animatable* owner = nullptr;
    IPhotometricLight* photo = FindPhotometricPart(light, part, owner);
    if (photo) {
      SetEmitter(photo, tm, sigma, t, rec);
      SetVisibility(part, owner, t, rec);
      float spread = 180.0f;
      if (owner) GetFloatParam(owner, t, {L"spread"}, spread);
      // Spread narrows only rectangles and discs, and it is floored at 1 degree. The half-angle is
      // half the spread, so a spread of 90 gives cos 45° ≈ 0.707.
      if (owner && spread < kNoSpread && (rec.shape == owgpu::kLightRectangle || rec.shape == owgpu::kLightDisc))
        rec.cosSpread = std::cos(std::max(spread, 1.0f) * 0.5f * kDegToRad);
    }

    // Without the interface, a class name containing "photometric", "free light" or "target light"
    // still takes this path, reading its intensity from the light state.
    const bool photometric = photo || Contains(className, L"photometric") || Contains(className, L"free light") ||
                             Contains(className, L"target light");
    float factor = 0.0f;
    if (photometric) {
      const float intensity = photo ? photo->GetIntensity(t) : ls.intens;
      const float s = SystemMetresPerUnit();
      // With unitMode 1 no area factor is applied. Otherwise the value is divided by metres per
      // unit squared, so with centimetre units (0.01) the factor grows 10000 times.
      const float area = settings.unitMode == 1 ? 1.0f : 1.0f / (s * s);
      rec.decay = 2;
      rec.decayRadius = 1.0f;
      // For example, 1500 cd gives 1500 x 3e-5 x pi ≈ 0.141 before the area factor.
      factor = intensity * kCandelaScale * kPi * area;
    } else {
      factor = ls.intens * kPi;
      // Only a GenLight supplies decay, so any other light class gets none.
      auto* standard = dynamic_cast<GenLight*>(light);
      const int decay = standard ? standard->GetDecayType() : DECAY_NONE;
      if (decay == DECAY_INV || decay == DECAY_INVSQ) {
        rec.decay = decay;
        // The decay radius is scaled into scene units and floored at 0.001 so it is never zero.
        rec.decayRadius = std::max(standard->GetDecayRadius(t) * sigma, 0.001f);
      } else {
        rec.decay = 0;
        rec.decayRadius = 1.0f;
      }
    }
    Store(rec.color, ls.color * factor);
    rec.castShadows = ls.shadow ? 1 : 0;
    rec.specular = ls.affectSpecular ? 1 : 0;
    if (ls.type == SPOT_LGT) {
      // Hotspot and falloff are full cone angles in degrees and are halved here. For example, 60
      // degrees gives cos 30 ≈ 0.866.
      rec.cosHotspot = std::cos(ls.hotsize * 0.5f * kDegToRad);
      rec.cosFalloff = std::cos(ls.fallsize * 0.5f * kDegToRad);
    }
    // A range is set only when attenuation is used and its far end is positive, and it is scaled
    // by sigma.
    if (ls.useAtten && ls.attenEnd > 0.0f) rec.range = ls.attenEnd * sigma;
    owgpu::AddMeshLight(&scene, rec);
    if (debug) LogLight(className, ls, rec, photometric);
  }
}
