#include "plants/wildhold_class_desc.h"

#include "plants/module_instance.h"
#include "plants/wildhold_obj.h"

#include <new>

void* WildholdClassDesc::Create(BOOL) {
  // Loading or not, the object starts the same; the host then loads or
  // initialises it. Allocation failure must not escape into the host.
  try {
    return new WildholdObj();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

HINSTANCE WildholdClassDesc::HInstance() { return ModuleInstance(); }
