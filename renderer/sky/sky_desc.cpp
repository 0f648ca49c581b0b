/*
 * Makes a new sky helper object for the host. If allocation fails, Create returns null instead of
 * letting the exception escape.
 */
#include "renderer/sky/sky_desc.h"

#include "renderer/module_instance.h"
#include "renderer/sky/sky_object.h"

#include <new>

namespace owsky {

void* OWSkyClassDesc::Create(BOOL) {
  try {
    return new OWSkyObject();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

HINSTANCE OWSkyClassDesc::HInstance() { return RendererModuleInstance(); }

}  // namespace owsky
