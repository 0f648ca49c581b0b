// The renderer the user picks in the host's render setup. It keeps no settings of its
// own: every instance shares the process-wide RenderSettings, which it saves and loads
// in its scene-file chunk. It holds what one render cycle (Open, Render per frame,
// Close) needs and the GPU renderer it keeps across renders.
#pragma once

#include "platform/host/render/renderer.h"
#include "renderer/render/render_record.h"

#include <cstdint>
#include <memory>

namespace owgpu {
class GpuRenderer;
}

// Frees a GpuRenderer; the GPU engine completes the type.
struct GpuRendererDelete {
  void operator()(owgpu::GpuRenderer* gpu) const;
};

inline constexpr USHORT kRendererSettingsChunk = 0x4001;
inline constexpr std::uint32_t kRendererSettingsVersion = 10;

// Bytes of the settings record that a chunk of this version holds after its version
// word (each older record is a prefix of the current one); 0 for a version never written.
std::uint32_t StoredSettingsBytes(std::uint32_t version);

class OLCloudRenderer : public Renderer {
public:
  INode* sceneNode = nullptr;   // scene root given to Open; null outside a render cycle
  INode* viewNode = nullptr;    // camera or light node rendered from, or null
  ViewParams viewParams;        // copy of the view parameters given to Open
  bool hasViewParams = false;
  bool materialEditor = false;  // the cycle renders a material-editor sample
  IRenderElementMgr* elementManager = nullptr;
  std::unique_ptr<owgpu::GpuRenderer, GpuRendererDelete> gpu;  // made at the first GPU render
  bool begun = false;           // RenderBegin went to the scene at Open
  TimeValue openTime = 0;
  RenderRecord lastRender;      // what the last Render did, stage by stage

  ~OLCloudRenderer() override;
  void DeleteThis() override { delete this; }
  void GetClassName(MSTR& s, bool localized = true) const override;
  Class_ID ClassID() override;
  // Chunk 0x4001: the version word, then the whole process-wide settings record.
  IOResult Save(ISave* isave) override;
  // Every chunk 0x4001 in turn (the last one wins): a known version replaces the
  // process-wide settings, range-checked; versions below 9 turn off the environment
  // map and the system units. Always IO_OK: a damaged chunk changes nothing.
  IOResult Load(ILoad* iload) override;
  RefTargetHandle Clone(RemapDir& remap) override;
  int Open(INode* scene, INode* vnode, ViewParams* viewPar, RendParams& rp, HWND hwnd,
           DefaultLight* defaultLights = nullptr, int numDefLights = 0,
           RendProgressCallback* prog = nullptr) override;
  // One frame into tobm and the enabled render elements' bitmaps: 1 when an image was
  // written; 0 without a bitmap, without a camera or view (the bitmap then opaque
  // black), when the GPU-only engine or the CPU engine failed, or when the user
  // cancelled. Nothing thrown below leaves it.
  int Render(TimeValue t, Bitmap* tobm, FrameRendParams& frp, HWND hwnd, RendProgressCallback* prog = nullptr,
             ViewParams* viewPar = nullptr) override;
  void Close(HWND hwnd, RendProgressCallback* prog = nullptr) override;
  RendParamDlg* CreateParamDialog(IRendParams* ir, BOOL prog = FALSE) override;
  void ResetParams() override;
  bool CompatibleWithRenderElement(IRenderElement& element) override;
  void GetVendorInformation(MSTR& info) const override;
  void GetPlatformInformation(MSTR& info) const override;
  RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage, BOOL) override {
    return REF_SUCCEED;
  }

  // Sends RenderBegin(t, 0) (begin) or RenderEnd(t) to every reference target of the
  // scene below root, each once: the nodes (root itself unless it is the scene's root),
  // depth first in child order, with their references, custom attributes, indirect and
  // non-persistent references.
  static void WhdBeginEnd(INode* root, TimeValue t, bool begin);
};
