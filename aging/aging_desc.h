// Class descriptor of the aging modifier.
#pragma once

#include "platform/host/core/class_desc.h"

inline constexpr Class_ID WILDHOLD_AGING_CLASS_ID(0x5E2C1B02, 0x2B8E04D6);

class AgingClassDesc : public ClassDesc2 {
public:
  int IsPublic() override { return 1; }
  // A new modifier with its parameter block; null when it cannot be allocated.
  void* Create(BOOL loading = FALSE) override;
  const MCHAR* ClassName() override { return L"OstluneWildhold Aging"; }
  const MCHAR* NonLocalizedClassName() override { return L"OstluneWildhold Aging"; }
  const MCHAR* InternalName() override { return L"OstluneWildholdAging"; }
  SClass_ID SuperClassID() override { return OSM_CLASS_ID; }
  Class_ID ClassID() override { return WILDHOLD_AGING_CLASS_ID; }
  const MCHAR* Category() override;
  HINSTANCE HInstance() override;
};

extern AgingClassDesc AgingDesc;
ClassDesc* GetAgingDesc();
