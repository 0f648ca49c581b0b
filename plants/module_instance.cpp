/*
 * Keeps the module handle in a file-local global, which stays null until SetModuleInstance runs.
 */
#include "plants/module_instance.h"

namespace {
HINSTANCE gInstance = nullptr;
}

HINSTANCE ModuleInstance() { return gInstance; }
void SetModuleInstance(HINSTANCE instance) { gInstance = instance; }
