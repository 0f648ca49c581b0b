// One painted plant or vine stroke of a plant object, in object space.
#pragma once

#include "growth/generator/stroke_point.h"

#include <cstdint>
#include <vector>

struct PaintedItem {
  int32_t snapshot = 0;        // index into the object's snapshots; outside the list builds nothing
  uint8_t isStroke = 0;        // 1: a vine along points; 0: one plant at position
  float scale = 1.0f;
  float density = 1.0f;        // a stroke's leaf factor
  float unitsPerMetre = 1.0f;  // scene units per metre when painted; always rebuilt with it
  uint32_t seed = 1;
  float position[3] = {0.0f, 0.0f, 0.0f};
  float normal[3] = {0.0f, 0.0f, 1.0f};
  std::vector<wh::StrokePoint> points;
  uint8_t flag = 0;  // stored, never read
};
