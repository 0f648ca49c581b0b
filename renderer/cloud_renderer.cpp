#include "renderer/cloud_renderer.h"

#include "engines/gpu/gpu_renderer.h"
#include "engines/records/render_settings.h"
#include "platform/host/core/interface.h"
#include "renderer/elements/element_desc.h"
#include "renderer/renderer_desc.h"
#include "renderer/setup/rend_dlg.h"
#include "renderer/version.h"

#include <new>

void GpuRendererDelete::operator()(owgpu::GpuRenderer* gpu) const { delete gpu; }

OLCloudRenderer::~OLCloudRenderer() = default;

void OLCloudRenderer::GetClassName(MSTR& s, bool) const { s = kRendererClassName; }

Class_ID OLCloudRenderer::ClassID() { return OL_CLOUD_RENDERER_CLASS_ID; }

RefTargetHandle OLCloudRenderer::Clone(RemapDir& remap) {
  auto* copy = new (std::nothrow) OLCloudRenderer;
  if (!copy) return nullptr;
  try {
    BaseClone(this, copy, remap);
  } catch (...) {
    // The copy keeps what was cloned; the settings are shared anyway.
  }
  return copy;
}

int OLCloudRenderer::Open(INode* scene, INode* vnode, ViewParams* viewPar, RendParams& rp, HWND, DefaultLight*, int,
                          RendProgressCallback*) {
  sceneNode = scene;
  viewNode = vnode;
  hasViewParams = false;
  if (viewPar) {
    viewParams = *viewPar;
    hasViewParams = true;
  }
  materialEditor = rp.inMtlEdit != FALSE;
  elementManager = rp.GetRenderElementMgr();
  if (!materialEditor && sceneNode) {
    const Interface* ip = GetCOREInterface();
    openTime = ip ? ip->GetTime() : 0;
    try {
      WhdBeginEnd(sceneNode, openTime, true);
    } catch (...) {
      // A scene object that throws from RenderBegin must not take the host down; Close
      // still ends what began.
    }
    begun = true;
  }
  return 1;
}

void OLCloudRenderer::Close(HWND, RendProgressCallback*) {
  if (begun && sceneNode) {
    try {
      WhdBeginEnd(sceneNode, openTime, false);
    } catch (...) {
      // As in Open.
    }
  }
  begun = false;
  sceneNode = nullptr;
  viewNode = nullptr;
  hasViewParams = false;
  elementManager = nullptr;
}

RendParamDlg* OLCloudRenderer::CreateParamDialog(IRendParams* ir, BOOL prog) {
  if (!ir) return nullptr;  // no render setup to show it in
  try {
    return new OLRendDlg(ir, prog);
  } catch (...) {
    return nullptr;  // out of memory: the host shows no page for the renderer
  }
}

void OLCloudRenderer::ResetParams() { InitRenderSettings(&GlobalRenderSettings()); }

bool OLCloudRenderer::CompatibleWithRenderElement(IRenderElement& element) {
  return owelem::ElementKindOf(element.ClassID()) >= 0;
}

void OLCloudRenderer::GetVendorInformation(MSTR& info) const { info = kMakerVendorInformation; }

void OLCloudRenderer::GetPlatformInformation(MSTR& info) const { info = L"GPU (CUDA), CPU fallback"; }
