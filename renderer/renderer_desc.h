// The class descriptor of the renderer: how the host lists and creates it.
#pragma once

#include "platform/host/core/class_desc.h"

inline constexpr Class_ID OL_CLOUD_RENDERER_CLASS_ID(0x5E2C1A01, 0x3D8B7F41);
inline constexpr const wchar_t* kRendererClassName = L"OstluneWildhold Render";

class OLCloudRendererDesc : public ClassDesc2 {
public:
  int IsPublic() override { return 1; }
  // A new OLCloudRenderer; null when it cannot be made.
  void* Create(BOOL loading = FALSE) override;
  const MCHAR* ClassName() override { return kRendererClassName; }
  const MCHAR* NonLocalizedClassName() override { return kRendererClassName; }
  const MCHAR* InternalName() override { return L"OstluneWildholdRender"; }
  SClass_ID SuperClassID() override { return RENDERER_CLASS_ID; }
  Class_ID ClassID() override { return OL_CLOUD_RENDERER_CLASS_ID; }
  const MCHAR* Category() override { return L""; }
  HINSTANCE HInstance() override;
};

extern OLCloudRendererDesc CloudRendererDesc;
