/*
 * Reads a physical camera's exposure and lens settings by trying parameter names through the
 * lookup helpers. Exposure is reported only when the scene's exposure control is a physical-camera
 * one and is active, and the camera's own exposure then takes precedence over the control's EV.
 * Lens reading starts from fixed defaults and overrides them only where depth of field or motion
 * blur is on.
 */
#include "renderer/lights/physical_camera.h"

#include "platform/host/core/interface.h"
#include "platform/host/render/tone_operator.h"
#include "platform/host/scene/camera_object.h"
#include "renderer/lights/unit_scale.h"
#include "renderer/materials/param_lookup.h"

#include <algorithm>
#include <cmath>

namespace {

bool Contains(const MSTR& text, const MCHAR* word) { return text.find(word) != MSTR::npos; }

// The scene's exposure control when it is the physical camera's and active at t.
ToneOperator* PhysicalExposureControl(TimeValue t) {
  Interface* ip = GetCOREInterface();
  auto* tone = ip ? static_cast<ToneOperatorInterface*>(ip->GetInterface(TONE_OPERATOR_INTERFACE)) : nullptr;
  ToneOperator* op = tone ? tone->GetToneOperator() : nullptr;
  if (!op || !op->Active(t)) return nullptr;
  // The control qualifies when its class name, as given by LowerClassName, contains both
  // "physical" and "camera" as substrings.
  const MSTR name = LowerClassName(op);
  return Contains(name, L"physical") && Contains(name, L"camera") ? op : nullptr;
}

// The camera's own exposure: its EV when its gain type says so, else its
// f-number, shutter and ISO.
bool CameraExposure(CameraObject* camera, TimeValue t, float& ev) {
  float gainType = 0.0f;
  if (!camera || !GetFloatParam(camera, t, {L"exposure_gain_type"}, gainType)) return false;
  float value = 6.0f;
  // A gain type above 0.5 selects the EV mode. If the EV itself cannot be read, the code falls
  // through to the f-number path.
  if (gainType > 0.5f && GetFloatParam(camera, t, {L"exposure_value"}, value)) {
    ev = value;
    return true;
  }
  float fNumber = 8.0f, shutter = 1.0f / 30.0f, iso = 100.0f;
  GetFloatParam(camera, t, {L"f_number"}, fNumber);
  GetFloatParam(camera, t, {L"shutter_length_seconds"}, shutter);
  GetFloatParam(camera, t, {L"ISO", L"iso"}, iso);
  if (!(fNumber > 0.0f && shutter > 0.0f && iso > 0.0f)) return false;
  // For example, f/8 at 1/30 s and ISO 100 gives log2(64 x 30) = log2(1920) ≈ 10.91. Doubling the
  // ISO to 200 lowers the EV by 1.
  ev = std::log2(fNumber * fNumber / shutter) - std::log2(iso / 100.0f);
  return true;
}

}  // namespace

bool GetSceneExposure(CameraObject* camera, TimeValue t, float& ev) {
  ToneOperator* control = PhysicalExposureControl(t);
  if (!control) return false;
  if (CameraExposure(camera, t, ev)) return true;
  return GetFloatParam(control, t, {L"global_ev", L"globalEV", L"exposure_value", L"ev"}, ev);
}

bool GetCameraLens(CameraObject* camera, TimeValue t, float targetDistance, float& aperture, float& focusDistance,
                   int& motionBlur, float& shutter) {
  aperture = 0.0f;
  focusDistance = 0.0f;
  motionBlur = 0;
  shutter = 0.5f;
  if (!camera) return false;
  bool dof = false;
  GetBoolParam(camera, t, {L"use_dof", L"dof_enabled"}, dof);
  if (dof) {
    float fNumber = 8.0f, focalLength = 40.0f;
    GetFloatParam(camera, t, {L"f_number"}, fNumber);
    GetFloatParam(camera, t, {L"focal_length_mm"}, focalLength);
    float focus = targetDistance;
    bool ownFocus = false;
    if (GetBoolParam(camera, t, {L"specify_focus"}, ownFocus) && ownFocus)
      GetFloatParam(camera, t, {L"focus_distance"}, focus);
    // A lens radius in scene units.
    aperture = focalLength / 1000.0f / std::max(fNumber, 0.5f) * 0.5f / SystemMetresPerUnit();
    focusDistance = focus > 0.0f ? focus : targetDistance;
  }
  bool blur = false;
  GetBoolParam(camera, t, {L"motion_blur_enabled", L"mb_enabled"}, blur);
  if (blur) {
    motionBlur = 1;
    float frames = shutter;
    // A missing or non-finite frame count leaves the shutter at its default of 0.5.
    if (GetFloatParam(camera, t, {L"shutter_length_frames"}, frames) && std::isfinite(frames))
      shutter = std::clamp(frames, 0.0f, 2.0f);
  }
  return dof || blur;
}
