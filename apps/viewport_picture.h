// A picture of the active viewport after growing: the plant object in its cloud
// display mode over the targets, drawn by the simulated host's device.
#pragma once

#include "growth/plan/growth_plan.h"
#include "platform/host/core/time_value.h"

#include <cstdint>
#include <string>
#include <vector>

class IParamBlock2;

namespace wh::app {

struct ViewportPicture {
  int width = 1280;              // asked for
  int height = 720;
  std::vector<uint8_t> rgba;     // width x height RGBA pixels, top row first
  int64_t cloudVertices = 0;     // of the plant cloud drawn
  double cloudMs = 0.0;          // its fill
};

// Puts the plant object's block into the cloud display mode without sample
// points, aims the active viewport at the targets from above one corner, runs a
// viewport pass at t and rasterises it into picture.rgba. False with an error
// when there is nothing to look at or the picture has no valid size.
bool DrawViewportPicture(IParamBlock2* plantBlock, const TargetTriangles& targets, TimeValue t,
                         ViewportPicture& picture, std::string& error);

}  // namespace wh::app
