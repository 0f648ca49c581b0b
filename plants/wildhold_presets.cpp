#include "plants/wildhold_presets.h"

#include "plants/wildhold_obj.h"
#include "platform/host/params/param_block.h"

const float kStoryPresets[kPresetCount][kPresetValueCount] = {
    {1.2f, 1.5f, 2.4f, 0.8f, 0.7f, 0.5f, 0.8f, 0.8f, 0.7f, 1.3f, 1.1f, 1.6f},  // I Am Legend
    {1.3f, 1.2f, 0.8f, 1.4f, 2.3f, 2.2f, 1.6f, 1.7f, 1.6f, 1.6f, 1.0f, 1.0f},  // The Last of Us
    {2.0f, 2.5f, 2.0f, 2.5f, 2.8f, 2.8f, 2.5f, 2.5f, 2.6f, 2.5f, 1.3f, 1.5f},  // Overgrown jungle
    {0.8f, 0.6f, 1.3f, 0.1f, 0.2f, 0.1f, 0.3f, 0.5f, 0.2f, 0.6f, 0.9f, 0.7f},  // Dry wasteland
    {1.0f, 1.0f, 1.0f, 1.0f, 1.2f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},  // Autumn decay
    {0.5f, 0.3f, 0.0f, 0.5f, 0.3f, 0.0f, 0.2f, 0.2f, 0.0f, 0.3f, 0.8f, 0.3f},  // Lived-in (few years)
    {1.0f, 0.8f, 0.3f, 1.0f, 0.8f, 0.3f, 0.6f, 0.5f, 0.3f, 0.8f, 1.0f, 0.6f},  // Neglected
};

void WildholdObj::ApplyPreset(TimeValue t) {
  presetPending = 0;
  if (!pblock2) return;
  const int preset = pblock2->GetInt(pb_preset, t);
  if (preset < 1 || preset > kPresetCount) return;
  const float* row = kStoryPresets[preset - 1];
  // Each write passes through the accessor, so the usual dirty flags follow;
  // in animate mode each writes a key at t.
  for (int i = 0; i < kPresetValueCount; ++i) pblock2->SetValue(kPresetParams[static_cast<std::size_t>(i)], t, row[i]);
  planDirty = 1;
  grownYear = -1.0f;
}
