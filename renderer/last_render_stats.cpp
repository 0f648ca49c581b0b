/*
 * Holds the single statistics record, zero-initialised at compile time by constinit.
 */
#include "renderer/last_render_stats.h"

namespace {
constinit LastRenderStats gLastRenderStats{};
}

LastRenderStats& GlobalLastRenderStats() { return gLastRenderStats; }
