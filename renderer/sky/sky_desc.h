// The class descriptor of the sky helper object.
#pragma once

#include "platform/host/core/class_desc.h"

namespace owsky {

inline constexpr Class_ID SKY_HELPER_CLASS_ID(0x5E2C1A02, 0x3D8B7F42);

class OWSkyClassDesc : public ClassDesc2 {
public:
  int IsPublic() override { return 1; }
  // A new sky helper with its parameter block; null when it cannot be made.
  void* Create(BOOL loading = FALSE) override;
  const MCHAR* ClassName() override { return L"Wildhold Sky"; }
  const MCHAR* NonLocalizedClassName() override { return L"Wildhold Sky"; }
  const MCHAR* InternalName() override { return L"WildholdSky"; }
  SClass_ID SuperClassID() override { return HELPER_CLASS_ID; }
  Class_ID ClassID() override { return SKY_HELPER_CLASS_ID; }
  const MCHAR* Category() override { return L"OstluneWorks"; }
  HINSTANCE HInstance() override;
};

extern OWSkyClassDesc SkyDesc;

}  // namespace owsky
