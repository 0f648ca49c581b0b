// One row of a code-built panel: what kind of control it holds, its label,
// and the range and items the control takes. Texts are not owned: rows
// point at static texts.
#pragma once

#include <cstdint>
#include <vector>

enum ControlKind : std::int32_t {
  kControlFloatSlider = 0,
  kControlIntSlider = 1,
  kControlCheckbox = 2,
  kControlColourSwatch = 3,
  kControlComboBox = 4,
  kControlPushButton = 5,
  kControlSectionHeader = 6,
};

struct ControlDesc {
  std::int32_t kind = kControlSectionHeader;
  const wchar_t* label = nullptr;
  float min = 0.0f;
  float max = 1.0f;
  float step = 0.01f;
  std::vector<const wchar_t*> items;  // combo box entries
};
