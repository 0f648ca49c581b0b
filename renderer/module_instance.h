// The renderer deliverable's module instance handle, set when the library attaches.
#pragma once

#include "platform/win/win_types.h"

HINSTANCE RendererModuleInstance();
void SetRendererModuleInstance(HINSTANCE instance);
