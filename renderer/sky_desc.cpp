/*
 * A sky class descriptor whose Create always returns null, so it makes no object.
 */
#include "renderer/sky_desc.h"

#include "renderer/module_instance.h"

namespace owsky {

void* OWSkyClassDesc::Create(BOOL) { return nullptr; }

HINSTANCE OWSkyClassDesc::HInstance() { return RendererModuleInstance(); }

}  // namespace owsky
