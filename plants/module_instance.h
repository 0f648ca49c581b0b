// The module instance handle of the deliverable, set when the library attaches.
#pragma once

#include "platform/win/win_types.h"

HINSTANCE ModuleInstance();
void SetModuleInstance(HINSTANCE instance);
