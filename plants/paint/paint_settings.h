// The paint mode's settings of a plant object, held in the layout the scene
// file stores: 44 bytes, 32-bit fields, no padding.
#pragma once

#include <cstddef>
#include <cstdint>

struct PaintSettings {
  int32_t brushIndex = 0;       // the current brush; clamped to the brush list wherever it indexes it
  float size = 1.0f;            // plant scale of a stroke; also scales stroke spacing and the brush circle
  float density = 1.0f;         // anchor density along a stroke; a vine stroke's leaf factor
  float sizeVariation = 0.25f;  // dab scale = size x (1 + sizeVariation x (2u - 1))
  float spread = 1.0f;          // multiplies the brush's spread in a stroke's snapshot
  float eraseRadius = 0.5f;     // metres
  float eraseStrength = 1.0f;   // chance that a touched plant or stroke point goes
  int32_t eraseOnlySelected = 0;
  int32_t paintOn = 0;          // 0 surfaces and ground, 1 surfaces only, 2 ground only
  float groundHeight = 0.0f;    // world height of the ground plane, scene units
  int32_t showCircle = 1;
};
static_assert(sizeof(PaintSettings) == 44);
static_assert(offsetof(PaintSettings, size) == 4 && offsetof(PaintSettings, density) == 8 &&
              offsetof(PaintSettings, sizeVariation) == 12 && offsetof(PaintSettings, spread) == 16 &&
              offsetof(PaintSettings, eraseRadius) == 20 && offsetof(PaintSettings, eraseStrength) == 24 &&
              offsetof(PaintSettings, eraseOnlySelected) == 28 && offsetof(PaintSettings, paintOn) == 32 &&
              offsetof(PaintSettings, groundHeight) == 36 && offsetof(PaintSettings, showCircle) == 40);
