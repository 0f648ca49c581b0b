// What one evaluation of the aging modifier works with beyond the mesh: the units,
// the hash of its settings, the grime channel and the measuring settings.
#pragma once

#include "aging/engine/aging_records.h"
#include "growth/measure/measure_records.h"

#include <cstdint>

// Continues the mesh hash with every setting that changes the aging step.
uint64_t SettingsHash(uint64_t meshHash, const wh::AgingSettings& s, bool breakGlass, bool grimeOn);

// The map channel of the grime values: channels 1 to 3 hold texture coordinates,
// moss and salt, so they read as 0.
inline int GrimeChannel(int mapChannel) { return (mapChannel >= 1 && mapChannel <= 3) ? 0 : mapChannel; }

// Per-vertex measuring: fewer rays than the plant object's surface samples.
wh::MeasureSettings VertexMeasureSettings(float unitsPerMetre);
