// The render the front end's render tests run: the small block at a tiny frame, one
// sample and a cloud grid of 1 M voxels, with the plug-ins this build made.
#pragma once

#include "apps/host_render.h"

namespace whtest {

inline wh::app::RenderOptions TinyRender(unsigned threads = 0) {
  wh::app::RenderOptions options;
  options.grow.block = wh::app::SmallCityBlock();
  options.grow.pointsPerSqMetre = 0.5f;
  options.grow.year = 8.0f;  // young plants: quick to grow and to upload
  options.width = 48;
  options.height = 27;
  options.samples = 1;
  options.gridMillions = 1;
  options.threads = threads;
  return options;
}

inline const wh::app::RenderPlugins kPlugins{WILDHOLD_PLUGIN_PATH, RENDERER_PLUGIN_PATH, CLOUD_PRODUCT_PATH};

}  // namespace whtest
