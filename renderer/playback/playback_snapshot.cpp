#include "renderer/playback/playback_snapshot.h"

#include "common/hash.h"
#include "platform/host/core/interface.h"
#include "platform/host/scene/camera_object.h"
#include "platform/host/scene/create_mouse.h"
#include "platform/host/scene/inode.h"
#include "platform/win/win_window.h"
#include "renderer/mesh/mesh_extract.h"
#include "renderer/playback/playback_state.h"
#include "renderer/render/frame_job.h"
#include "renderer/scene/scene_walk.h"

#include <algorithm>
#include <array>
#include <memory>
#include <type_traits>

namespace {

constexpr int kBackgroundTransparent = 0;
constexpr int kBackgroundSky = 1;
// Fields of view outside (kMinFov, kMaxFov) are not a usable perspective: the
// preview then takes the default.
constexpr float kMinFov = 0.05f;
constexpr float kMaxFov = 3.0f;
constexpr float kDefaultFov = 0.9f;
constexpr float kPerspectiveOrthoWidth = 1000.0f;

int PreviewSize(LONG client, float scale, int minimum) {
  const float scaled = static_cast<float>(client) * scale;
  // Compared in float first: a huge or NaN scale never reaches the integer cast.
  if (!(scaled > static_cast<float>(minimum))) return minimum;
  if (scaled >= static_cast<float>(kPreviewMaxSize)) return kPreviewMaxSize;
  return std::max(minimum, static_cast<int>(scaled));
}

// The object the view's camera node evaluates to at t, when it is a camera.
CameraObject* ViewCameraObject(ViewExp& view, TimeValue t) {
  INode* node = view.GetViewCamera();
  Object* obj = node ? node->EvalWorldState(t).obj : nullptr;
  return obj && obj->SuperClassID() == CAMERA_CLASS_ID ? static_cast<CameraObject*>(obj) : nullptr;
}

class SignatureHash {
public:
  template <class T>
  void Add(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    h_ = wh::Fnv1a64(&value, sizeof value, h_);
  }
  uint64_t Value() const { return h_; }

private:
  uint64_t h_ = wh::kFnvOffsetBasis64;
};

}  // namespace

uint64_t PlaybackSignature(const RenderJob& job, TimeValue t) {
  SignatureHash h;
  h.Add(static_cast<int32_t>(t));
  h.Add(job.width);
  h.Add(job.height);
  h.Add(job.fov);
  h.Add(job.camera);
  h.Add(job.ortho);
  h.Add(job.orthoWidth);
  h.Add(job.sunDir);
  for (const CloudVolume& volume : job.volumes) {
    h.Add(MatrixRows(volume.toWorld));
    for (const CloudDeck& deck : volume.decks) {
      h.Add(deck.params);
      h.Add(deck.boxMin);
      h.Add(deck.boxMax);
      h.Add(deck.resolutionFactor);
    }
  }
  // The job's own settings record: the sky helper's values, the background rule
  // and the exposure control are in it, as they are in what the engines render.
  h.Add(job.settings);
  h.Add(job.envImage ? job.envImage->generation : uint64_t{0});
  if (job.meshScene) {
    h.Add(job.meshScene->geometryVersion);
    h.Add(job.meshScene->contentHash);
  }
  // The host background and each volume's shading and grid, which the record
  // above leaves out.
  h.Add(job.background);
  for (const CloudVolume& volume : job.volumes) {
    h.Add(volume.material);
    h.Add(volume.gridStamp);
  }
  return h.Value();
}

bool SnapshotPlaybackJob(PlaybackState& state, RenderJob* job, uint64_t* signature, StageError* meshFailure) {
  Interface* ip = GetCOREInterface();
  RECT client;
  if (!ip || !state.hwnd || !GetClientRect(state.hwnd, &client)) return false;
  ViewExp& view = ip->GetActiveViewExp();

  const RenderSettings& settings = GlobalRenderSettings();
  const int width = PreviewSize(client.right - client.left, settings.previewScale, kPreviewMinWidth);
  const int height = PreviewSize(client.bottom - client.top, settings.previewScale, kPreviewMinHeight);
  const TimeValue t = ip->GetTime();
  INode* root = ip->GetRootNode();

  GatheredScene scene;
  InitGatheredScene(&scene);
  GatherScene(root, t, false, &scene);

  Matrix3 viewTm;
  view.GetAffineTM(viewTm);
  const float fov = view.GetFOV();
  const bool perspective = view.IsPerspView() != FALSE;

  RenderJob out;
  TakeGatheredScene(&scene, &out);
  // The window has no alpha: a transparent background shows the sky.
  if (out.settings.background == kBackgroundTransparent) out.settings.background = kBackgroundSky;
  out.width = width;
  out.height = height;
  out.camera = CameraRows(viewTm);
  out.prevCamera = out.camera;
  out.prevCameraValid = 0;
  out.ortho = perspective ? 0 : 1;
  out.fov = fov > kMinFov && fov < kMaxFov ? fov : kDefaultFov;
  out.orthoWidth = perspective ? kPerspectiveOrthoWidth : 2.0f * view.GetVPWorldWidth(Point3(0.0f, 0.0f, 0.0f));

  out.meshScene = std::make_shared<owgpu::MeshScene>();
  ExtractMeshScene(root, t, kPlaybackSlot, out.settings, *out.meshScene, meshFailure);
  out.frameTime = SceneFrameTime();
  out.timeSeconds = static_cast<float>(t) / 4800.0f;
  out.preview = 1;

  ApplySceneExposure(&out.settings, ViewCameraObject(view, t), t);
  ScaleJobUnits(&out);
  RefreshJobEnvironment(&out, t);

  *signature = PlaybackSignature(out, t);
  *job = std::move(out);
  return true;
}
