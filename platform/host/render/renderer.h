// Renderers: the host class a render plug-in derives from, what the host hands it for
// a render cycle (the render parameters, the view, the render elements and the
// progress display) and for each frame.
#pragma once

#include "platform/host/maths/matrix3.h"
#include "platform/host/render/render_element.h"
#include "platform/host/scene/reference.h"

class Bitmap;
class DefaultLight;
class INode;
class IRendParams;
class RendParamDlg;

// What Progress answers.
inline constexpr int RENDPROG_ABORT = 0;
inline constexpr int RENDPROG_CONTINUE = 1;

// The host's progress display of a render: a title line and a bar; Progress answers
// RENDPROG_ABORT once the user asked to cancel.
class RendProgressCallback {
public:
  virtual ~RendProgressCallback() = default;
  virtual void SetTitle(const MCHAR* title) = 0;
  virtual int Progress(int done, int total) = 0;
};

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
  IRenderElementMgr* elementMgr = nullptr;  // what GetRenderElementMgr answers
  // The render elements of the cycle; null when the host has none to offer.
  virtual IRenderElementMgr* GetRenderElementMgr() { return elementMgr; }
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
