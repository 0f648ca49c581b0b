/*
 * Supplies two helpers for one aging evaluation: a hash that folds every aging setting into the
 * mesh hash, and the fixed ray-measuring settings used per vertex.
 */
#include "aging/aging_settings.h"

#include "common/hash.h"

// The order of folding is part of the result: years, then the eleven floats in list order, then
// ruinEvery, seed and the two flags. Reordering them changes every hash.
uint64_t SettingsHash(uint64_t meshHash, const wh::AgingSettings& s, bool breakGlass, bool grimeOn) {
  uint64_t p = wh::HashCombine(meshHash, wh::FloatBits(s.years));
  for (float v : {s.pace, s.grime, s.streaks, s.moss, s.wet, s.breakage, s.gone, s.boarded, s.towerHeight,
                  s.collapse, s.rubble})
    p = wh::HashCombine(p, wh::FloatBits(v));
  p = wh::HashCombine(p, static_cast<uint32_t>(s.ruinEvery));
  p = wh::HashCombine(p, static_cast<uint32_t>(s.seed));
  p = wh::HashCombine(p, breakGlass ? 1u : 0u);
  return wh::HashCombine(p, grimeOn ? 1u : 0u);
}

// Only unitsPerMetre comes from the caller; every other field is a constant, and the seed is fixed
// at 1.
wh::MeasureSettings VertexMeasureSettings(float unitsPerMetre) {
  wh::MeasureSettings m;
  m.unitsPerMetre = unitsPerMetre;
  m.skyRays = 16;
  m.rainRays = 6;
  m.rainCone = 20.0f;
  m.sunSteps = 6;
  m.sunTilt = 40.0f;
  m.sunAzimuth = 0.0f;
  m.openRadius = 1.5f;
  m.wallReach = 4.0f;
  m.nearOffset = 0.05f;
  m.farOffset = 0.6f;
  m.maxDrop = 50.0f;
  m.seed = 1;
  return m;
}
