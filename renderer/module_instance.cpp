/*
 * Holds the renderer module's instance handle atomically, so any thread may read it.
 */
#include "renderer/module_instance.h"

#include <atomic>

namespace {
std::atomic<HINSTANCE> gInstance{nullptr};
}

HINSTANCE RendererModuleInstance() { return gInstance.load(); }
void SetRendererModuleInstance(HINSTANCE instance) { gInstance.store(instance); }
