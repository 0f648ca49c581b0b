/*
 * Creates the renderer with a nothrow new, so a failed allocation yields null, and returns the
 * module's instance.
 */
#include "renderer/renderer_desc.h"

#include "renderer/cloud_renderer.h"
#include "renderer/module_instance.h"

#include <new>

void* OLCloudRendererDesc::Create(BOOL) { return new (std::nothrow) OLCloudRenderer; }

HINSTANCE OLCloudRendererDesc::HInstance() { return RendererModuleInstance(); }
