// The plant object. For now it owns its parameter block, its dirty flags and
// the story presets; measuring, planning and growing build on it.
#pragma once

#include "platform/host/object.h"

#include <cstdint>

class WildholdObj : public SimpleObject2 {
public:
  WildholdObj();
  ~WildholdObj() override;

  Class_ID ClassID() override;
  void GetClassName(MSTR& s, bool localized = true) const override;
  void InitNodeName(MSTR& s) override { GetClassName(s); }
  void BuildMesh(TimeValue t) override;
  void BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) override;
  void EndEditParams(IObjParam* ip, ULONG flags, Animatable* prev) override;

  // Writes the row of the chosen story preset at t into its twelve parameters.
  void ApplyPreset(TimeValue t);

  // Dirty flags and mesh state.
  std::uint8_t measureDirty = 1;
  std::uint8_t displayDirty = 1;
  std::uint8_t planDirty = 1;
  std::uint8_t presetPending = 0;
  float grownYear = -1.0f;
};
