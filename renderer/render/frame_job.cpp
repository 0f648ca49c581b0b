/*
 * Turns one frame of a final render into a FrameJob in a fixed order: the scene walk, the render
 * elements, the camera rows, the mesh extraction, the material-editor sun or the scene exposure,
 * the unit scale, the environment, then the timing fields and the sample count. ChooseRenderView
 * decides the view first, and a camera on the view node takes precedence over view parameters when
 * SetCameraRows fills the job. Each stage's wall time and the scene counts go into the
 * RenderRecord, and LogFrame writes the debug lines last.
 */
#include "renderer/render/frame_job.h"

#include "engines/records/mesh_scene.h"
#include "platform/host/core/interface.h"
#include "platform/host/scene/camera_object.h"
#include "platform/host/scene/inode.h"
#include "renderer/cloud_renderer.h"
#include "renderer/debug_log.h"
#include "renderer/environment/environment.h"
#include "renderer/lights/physical_camera.h"
#include "renderer/lights/unit_scale.h"
#include "renderer/mesh/mesh_extract.h"
#include "renderer/render/render_record.h"
#include "renderer/scene/scene_walk.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

using Clock = std::chrono::steady_clock;

// Wall time since start in milliseconds, kept as a double so stage times under a millisecond are
// not lost.
double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A parallel view passes whatever its fov is; a perspective view needs a fov above 1e-4.
bool FieldOfViewUsable(const ViewParams& v) { return v.fov > 1e-4f || v.projType == PROJ_PARALLEL; }

// View parameters with a zero translation count as unset, so ChooseRenderView falls back to the
// renderer's own parameters.
bool HasTranslation(const Matrix3& m) {
  const Point3 p = m.GetTrans();
  return p.x != 0.0f || p.y != 0.0f || p.z != 0.0f;
}

// The view node's camera at t, or false when it is no camera (a light) or its state
// does not evaluate.
bool ReadCamera(INode* node, TimeValue t, RenderView* view) {
  if (!node) return false;
  Object* obj = node->EvalWorldState(t).obj;
  if (!obj || obj->SuperClassID() != CAMERA_CLASS_ID) return false;
  auto* camera = static_cast<CameraObject*>(obj);
  CameraState state;
  Interval valid = FOREVER;
  if (camera->EvalCameraState(t, valid, &state) != REF_SUCCEED) return false;
  view->hasCamera = true;
  view->camera = camera;
  // A fov of 1e-4 or less becomes 0.9, the same default that RenderView and the view-parameter
  // path use.
  view->fov = state.fov > 1e-4f ? state.fov : 0.9f;
  view->ortho = state.isOrtho != FALSE;
  view->cameraTM = node->GetNodeTM(t);
  // The transform one frame earlier becomes prevCamera in SetCameraRows.
  view->prevCameraTM = node->GetNodeTM(t - GetTicksPerFrame());
  // The width the fov spans at the target distance, with that distance held at 1 or more; e.g. fov
  // 0.9 and tdist 100 give 2 * tan(0.45) * 100, about 96.6.
  view->orthoWidth = 2.0f * std::tan(view->fov * 0.5f) * std::max(state.tdist, 1.0f);
  GetCameraLens(camera, t, state.tdist, view->aperture, view->focusDistance, view->motionBlur, view->shutter);
  return true;
}

// Camera rows come from the inverse of the camera node's world transform when there is a camera;
// otherwise the view parameters' affine transform is used as given.
void SetCameraRows(const RenderView& view, RenderJob* job) {
  if (view.hasCamera) {
    job->camera = CameraRows(Inverse(view.cameraTM));
    job->prevCamera = CameraRows(Inverse(view.prevCameraTM));
    job->prevCameraValid = 1;
    job->ortho = view.ortho ? 1 : 0;
    job->fov = view.fov;
    job->orthoWidth = view.orthoWidth;
    job->aperture = view.aperture;
    job->focusDistance = view.focusDistance;
    job->motionBlur = view.motionBlur;
    job->shutter = view.shutter;
    DebugLog("  lens: aperture %.4f focus %.2f mblur %d shutter %.2f", job->aperture, job->focusDistance,
             job->motionBlur, job->shutter);
    return;
  }
  const ViewParams& v = view.view;
  const bool parallel = v.projType == PROJ_PARALLEL;
  job->camera = CameraRows(v.affineTM);
  job->prevCamera = CameraRows(v.prevAffineTM);
  job->prevCameraValid = 1;
  job->ortho = parallel ? 1 : 0;
  // Parallel views, and perspective fovs at or below 0.01 (NaN included), get 0.9, so a
  // perspective job never carries a near-zero fov.
  job->fov = parallel || !(v.fov > 0.01f) ? 0.9f : v.fov;
  // Here 400 is scaled by the zoom, and a zoom at or below 1e-6 counts as 1; e.g. zoom 0.5 gives
  // 200.
  job->orthoWidth = 400.0f * (v.zoom > 1e-6f ? v.zoom : 1.0f);
}

void LogFrame(TimeValue t, const RenderView& view, const FrameJob& frame, std::size_t decks) {
  const RenderJob& job = frame.job;
  // A camera view logs proj as 100 instead of a projection type.
  DebugLog("Render t=%d %dx%d proj=%d fov=%.3f zoom=%.3f ortho=%d items=%zu decks=%zu cam o=(%.1f %.1f %.1f) "
           "back=(%.3f %.3f %.3f) sun=(%.2f %.2f %.2f) elems=%zu",
           t, job.width, job.height, view.hasCamera ? 100 : view.view.projType, job.fov, job.orthoWidth, job.ortho,
           job.volumes.size(), decks, job.camera[0], job.camera[1], job.camera[2], job.camera[9], job.camera[10],
           job.camera[11], job.sunDir[0], job.sunDir[1], job.sunDir[2], frame.elements.size());
  for (const CloudVolume& volume : job.volumes) {
    const Point3 node = volume.toWorld.GetTrans();
    for (const CloudDeck& deck : volume.decks)
      DebugLog("  deck %d box x[%.0f %.0f] y[%.0f %.0f] z[%.0f %.0f] dens=%.3f cover=%.3f node(%.1f %.1f %.1f)",
               deck.index, deck.boxMin[0], deck.boxMax[0], deck.boxMin[1], deck.boxMax[1], deck.boxMin[2],
               deck.boxMax[2], deck.params.density, deck.params.coverage, node.x, node.y, node.z);
  }
}

}  // namespace

bool ChooseRenderView(const OLCloudRenderer& renderer, TimeValue t, ViewParams* vp, RenderView* view) {
  *view = RenderView();
  // The given vp replaces the renderer's stored parameters only when its fov is usable and it has
  // a translation.
  if (vp && FieldOfViewUsable(*vp) && HasTranslation(vp->affineTM)) {
    view->view = *vp;
    view->hasView = true;
  } else if (renderer.hasViewParams && FieldOfViewUsable(renderer.viewParams)) {
    view->view = renderer.viewParams;
    view->hasView = true;
  }
  // The camera is read whichever parameters were chosen, so hasCamera and hasView can both be set,
  // and SetCameraRows then uses the camera.
  ReadCamera(renderer.viewNode, t, view);
  return view->hasCamera || view->hasView;
}

void TakeGatheredScene(GatheredScene* scene, RenderJob* job) {
  job->volumes = std::move(scene->volumes);
  job->settings = scene->settings;
  job->sunDir = scene->sunDir;
  job->background = scene->background;
  job->strikeTargets = std::move(scene->strikeTargets);
  job->boltSegments = std::move(scene->boltSegments);
  job->flashLights = std::move(scene->flashLights);
}

float SceneFrameTime() {
  const int rate = GetFrameRate();
  return rate > 0 ? 1.0f / static_cast<float>(rate) : 1.0f / 24.0f;
}

void ApplySceneExposure(RenderSettings* settings, CameraObject* camera, TimeValue t) {
  if (settings->camExposure == 0) return;
  float ev = 15.0f;
  // EV 15 leaves the exposure unchanged, and each EV below 15 doubles it; e.g. EV 13 multiplies it
  // by 4. When GetSceneExposure returns false, nothing is multiplied.
  if (GetSceneExposure(camera, t, ev)) settings->exposure *= std::exp2(15.0f - ev);
}

void ScaleJobUnits(RenderJob* job) {
  if (job->settings.unitMode == 0) return;
  const float s = SceneMetresPerUnit();
  if (s == 1.0f) return;
  // Only the first three entries of each row set are scaled; the other entries keep their values.
  for (int k = 0; k < 3; ++k) {
    job->camera[static_cast<std::size_t>(k)] *= s;
    job->prevCamera[static_cast<std::size_t>(k)] *= s;
  }
  job->orthoWidth *= s;
  job->aperture *= s;
  job->focusDistance *= s;
}

void RefreshJobEnvironment(RenderJob* job, TimeValue t) {
  // Cleared first, so a job with the environment off or in the material editor keeps no map from
  // an earlier call.
  job->envImage = nullptr;
  if (job->settings.envUse == 0 || job->materialEditor != 0) return;
  job->envImage = AnalyseEnvironment(t);
  if (!job->envImage) return;
  const RenderSettings& s = job->settings;
  job->envMul = std::max(s.envMul, 0.0f);
  // Degrees to radians; e.g. 90 gives about 1.5708.
  job->envRotation = s.envRot * 3.14159265358979f / 180.0f;
  if (s.envSun == 1 && job->envImage->sunFound != 0) {
    const float* d = job->envImage->sunDir;
    const float c = std::cos(job->envRotation), n = std::sin(job->envRotation);
    // The map's sun turns about z by the rotation and keeps its z; e.g. at 90 degrees, (1, 0, 0)
    // becomes (0, 1, 0).
    job->sunDir = {d[0] * c - d[1] * n, d[0] * n + d[1] * c, d[2]};
  }
}

void ApplyMaterialEditorSun(RenderJob* job) {
  const auto& c = job->camera;
  // Row entries 3-5, 6-8 and 9-11 are taken as the axes x, y and z, so SetCameraRows must have run
  // before this.
  const Point3 x(c[3], c[4], c[5]), y(c[6], c[7], c[8]), z(c[9], c[10], c[11]);
  const Point3 sun = Normalize(y * 0.65f - x * 0.45f + z * 0.6f);
  job->sunDir = {sun.x, sun.y, sun.z};
}

void BuildFrameJob(OLCloudRenderer& renderer, TimeValue t, int width, int height, const RenderView& view,
                   FrameJob* frame, RenderRecord* record) {
  auto start = Clock::now();
  GatheredScene scene;
  InitGatheredScene(&scene);
  scene.fixedShapeResolution = renderer.materialEditor;
  // Without a scene node the host's root is used; with no interface either, the gather and the
  // extraction receive null.
  INode* root = renderer.sceneNode;
  if (!root) {
    Interface* ip = GetCOREInterface();
    root = ip ? ip->GetRootNode() : nullptr;
  }
  GatherScene(root, t, true, &scene);
  record->gatherMs = MillisecondsSince(start);

  frame->elements = owelem::CollectElementOutputs(renderer.elementManager);

  RenderJob& job = frame->job;
  InitRenderJob(&job);
  // InitRenderJob resets the job first, so the gathered values replace its defaults.
  TakeGatheredScene(&scene, &job);
  job.width = width;
  job.height = height;
  SetCameraRows(view, &job);

  start = Clock::now();
  job.meshScene = std::make_shared<owgpu::MeshScene>();
  // A failed extraction is only recorded: the frame still renders, without meshes.
  ExtractMeshScene(root, t, kFinalRenderSlot, job.settings, *job.meshScene, &record->meshError);
  record->extractionMs = MillisecondsSince(start);
  if (record->meshError.Failed())
    DebugLog("  %s: the frame renders without meshes", record->meshError.text.c_str());

  if (renderer.materialEditor) {
    job.materialEditor = 1;
    ApplyMaterialEditorSun(&job);
    job.settings.sunElevation = 45.0f;
    job.settings.background = 1;  // the sky gradient
  } else {
    // A view without a camera passes null as the camera.
    ApplySceneExposure(&job.settings, view.hasCamera ? view.camera : nullptr, t);
  }
  // This comes after SetCameraRows because it scales the camera rows it wrote.
  ScaleJobUnits(&job);
  start = Clock::now();
  RefreshJobEnvironment(&job, t);
  record->environmentMs = MillisecondsSince(start);

  // A camera view uses the scene's frame time with a velocity scale of 1. View parameters use
  // 1/2400 s and half the ticks per frame; e.g. 160 ticks gives 80.
  if (view.hasCamera) {
    job.frameTime = SceneFrameTime();
    job.velocityScale = 1.0f;
  } else {
    job.frameTime = 1.0f / 2400.0f;
    job.velocityScale = static_cast<float>(GetTicksPerFrame()) * 0.5f;
  }
  // e.g. t = 9600 gives 2.0.
  job.timeSeconds = static_cast<float>(t) / 4800.0f;
  job.hasElements = frame->elements.empty() ? 0 : 1;
  // An aa below 1 still renders one sample.
  frame->samples = std::max(1, job.settings.aa);
  frame->settings = job.settings;

  std::size_t decks = 0;
  for (const CloudVolume& volume : job.volumes) decks += volume.decks.size();
  record->volumes = job.volumes.size();
  record->decks = decks;
  record->triangles = owgpu::MeshFaceCount(*job.meshScene);
  record->lights = job.meshScene->lights.size();
  LogFrame(t, view, *frame, decks);
}
