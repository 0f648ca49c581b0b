// Renderers: the host class a render plug-in derives from, what the host hands it for
// a render cycle (the render parameters and the view) and for each frame, and the
// render elements it may accept.
#pragma once

#include "platform/host/maths/matrix3.h"
#include "platform/host/scene/reference.h"

class Bitmap;
class DefaultLight;
class INode;
class IRendParams;
class IRenderElementMgr;
class RendParamDlg;
class RendProgressCallback;

// Special effects, among them the render elements: passes written beside the main image.
class SpecialFX : public ReferenceTarget {};
class IRenderElement : public SpecialFX {};

inline constexpr int PROJ_PERSPECTIVE = 0;
inline constexpr int PROJ_PARALLEL = 1;

// The view a render looks through when no camera node is given: a viewport's.
class ViewParams {
public:
  Matrix3 affineTM;      // world to view
  Matrix3 prevAffineTM;  // the same one frame earlier
  int projType = PROJ_PERSPECTIVE;
  float fov = 0.9f;      // horizontal, radians
  float zoom = 1.0f;     // parallel views
};

// Parameters of one render cycle.
class RendParams {
public:
  virtual ~RendParams() = default;
  BOOL inMtlEdit = FALSE;  // renders a material-editor sample
  // The render elements of the cycle; null when the host has none to offer.
  virtual IRenderElementMgr* GetRenderElementMgr() { return nullptr; }
};

// Per-frame parameters; nothing in them is read yet.
class FrameRendParams {
public:
  virtual ~FrameRendParams() = default;
};

class Renderer : public ReferenceTarget {
public:
  SClass_ID SuperClassID() override { return RENDERER_CLASS_ID; }

  // Starts a render cycle over the scene below `scene`, seen from `vnode` (a camera or
  // light node) or through `viewPar`. Non-zero on success.
  virtual int Open(INode* scene, INode* vnode, ViewParams* viewPar, RendParams& rp, HWND hwnd,
                   DefaultLight* defaultLights = nullptr, int numDefLights = 0,
                   RendProgressCallback* prog = nullptr) = 0;
  // Renders the frame at t into tobm. Non-zero when an image was written.
  virtual int Render(TimeValue t, Bitmap* tobm, FrameRendParams& frp, HWND hwnd,
                     RendProgressCallback* prog = nullptr, ViewParams* viewPar = nullptr) = 0;
  virtual void Close(HWND hwnd, RendProgressCallback* prog = nullptr) = 0;
  // The renderer's page of the render setup; the host deletes it.
  virtual RendParamDlg* CreateParamDialog(IRendParams* ir, BOOL prog = FALSE) = 0;
  virtual void ResetParams() = 0;
  virtual bool CompatibleWithRenderElement(IRenderElement&) { return false; }
  virtual void GetVendorInformation(MSTR& info) const { info.clear(); }
  virtual void GetPlatformInformation(MSTR& info) const { info.clear(); }
};
