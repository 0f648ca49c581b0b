#include "aging/aging_desc.h"

#include "plants/module_instance.h"
#include "plants/wildhold_class_desc.h"

AgingClassDesc AgingDesc;

void* AgingClassDesc::Create(BOOL) { return nullptr; }
const MCHAR* AgingClassDesc::Category() { return kWildholdCategory; }
HINSTANCE AgingClassDesc::HInstance() { return ModuleInstance(); }

ClassDesc* GetAgingDesc() { return &AgingDesc; }
