// Class descriptor of the plant object.
#pragma once

#include "platform/host/core/class_desc.h"

// The class id registered for the object; ClassID on both the descriptor and the object returns
// this value.
inline constexpr Class_ID WILDHOLD_OBJ_CLASS_ID(0x5E2C1B01, 0x1A7D93C5);
inline constexpr const wchar_t* kWildholdCategory = L"OstluneWorks";

class WildholdClassDesc : public ClassDesc2 {
public:
  // Returning 1 makes the class available for users to create, listed under the category below.
  int IsPublic() override { return 1; }
  // A new plant object; null when it cannot be allocated.
  void* Create(BOOL loading = FALSE) override;
  const MCHAR* ClassName() override { return L"OstluneWildhold"; }
  const MCHAR* NonLocalizedClassName() override { return L"OstluneWildhold"; }
  const MCHAR* InternalName() override { return L"OstluneWildhold"; }
  // Registered as a geometric object class, so instances are evaluated and shown as scene
  // geometry.
  SClass_ID SuperClassID() override { return GEOMOBJECT_CLASS_ID; }
  Class_ID ClassID() override { return WILDHOLD_OBJ_CLASS_ID; }
  const MCHAR* Category() override { return kWildholdCategory; }
  HINSTANCE HInstance() override;
};

// The one descriptor instance; the dialogs code asks it for the param maps by block id and map.
extern WildholdClassDesc WildholdObjClassDesc;
