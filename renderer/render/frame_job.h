// One frame of a final render as a RenderJob: the view it is seen through, the scene
// walk, the render elements, the camera rows, the meshes of cache slot 1, the
// exposure, the units and the environment. The steps the playback window shares
// with it are functions of their own. Host thread only.
#pragma once

#include "engines/records/render_job.h"
#include "platform/host/core/time_value.h"
#include "platform/host/render/renderer.h"
#include "renderer/elements/element_outputs.h"

#include <vector>

class CameraObject;
class OLCloudRenderer;
struct RenderRecord;

// The view a frame is rendered through: a camera node, or view parameters.
struct RenderView {
  bool hasCamera = false;
  CameraObject* camera = nullptr;  // the view node's camera object
  Matrix3 cameraTM;                // the node's world transform at t
  Matrix3 prevCameraTM;            // and one frame earlier
  float fov = 0.9f;
  bool ortho = false;
  float orthoWidth = 0.0f;
  float aperture = 0.0f;
  float focusDistance = 0.0f;
  int motionBlur = 0;
  float shutter = 0.5f;
  bool hasView = false;  // view parameters usable when there is no camera
  ViewParams view;
};

// The view of a frame: the view parameters given (`vp`, when usable) or the
// renderer's from Open, and the camera that its view node evaluates to. False when
// there is neither a camera nor usable view parameters.
bool ChooseRenderView(const OLCloudRenderer& renderer, TimeValue t, ViewParams* vp, RenderView* view);

struct FrameJob {
  RenderJob job;
  std::vector<owelem::ElementOutput> elements;
  int samples = 1;           // max(1, aa)
  RenderSettings settings;   // the engines' copy of the job's settings
};

// Everything but the engines: gathers the scene below the renderer's scene node (the
// host's root without one), collects the render elements, fills the job for a
// width x height frame through the view and writes the debug lines. Stage times go
// to the record.
void BuildFrameJob(OLCloudRenderer& renderer, TimeValue t, int width, int height, const RenderView& view,
                   FrameJob* frame, RenderRecord* record);

// The scene walk's result into the job: the volumes, the settings copy (sky helper
// applied), the sun, the host background and the lightning's strike targets, bolts
// and flashes. The scene is left without volumes and lightning.
void TakeGatheredScene(GatheredScene* scene, RenderJob* job);

// Seconds per frame of the scene's frame rate; 1/24 without a usable rate.
float SceneFrameTime();

// The exposure control's EV over the settings' exposure (times 2^(15 - EV)), when
// `camExposure` asks for it; camera may be null.
void ApplySceneExposure(RenderSettings* settings, CameraObject* camera, TimeValue t);

// With `unitMode` on, the camera positions (now and a frame earlier), `orthoWidth`,
// `aperture` and `focusDistance` from scene units to metres.
void ScaleJobUnits(RenderJob* job);

// The environment map's analysis at t into the job when `envUse` is on (and not in
// the material editor), with its multiplier, rotation and, when the settings take
// the sun from the map, the map's sun turned by the rotation; otherwise none.
void RefreshJobEnvironment(RenderJob* job, TimeValue t);

// The material editor's sun: up and to the left of the camera whose axes the job holds.
void ApplyMaterialEditorSun(RenderJob* job);
