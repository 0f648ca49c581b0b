// The render setup's pages as code-built dialog templates: the seven settings
// rollouts, whose controls follow the settings table row by row in their groups,
// and the About rollout. The geometry is in dialog units.
#pragma once

#include "platform/win/win_dialog_template.h"

inline constexpr int kSettingsRollouts = 7;
inline constexpr int kFirstRolloutDialog = 7000;  // rollout i has dialog 7000 + i
inline constexpr int kAboutDialog = 7010;
inline constexpr int kSetupRollupCategory = 4000;

// Control ids of the About rollout.
inline constexpr int IDC_ABOUT_LOGO = 7011;
inline constexpr int IDC_ABOUT_PRODUCT = 7012;
inline constexpr int IDC_ABOUT_VERSION = 7013;
inline constexpr int IDC_ABOUT_WEBSITE = 7015;
inline constexpr int IDC_ABOUT_EMAIL = 7016;
inline constexpr int IDC_ABOUT_ENGINE = 7018;

// "Output", "Quality and speed", ..., "Playback window"; null outside 0 to 6.
const wchar_t* RolloutTitle(int index);

// Rollout index's page: for each table row of the rollout, in row order, a label and
// its control (an edit field with a spinner at the next id for float and int rows, a
// drop-down, a check box, a colour swatch, a status line, the four preset buttons or
// a push button), inside the group boxes and notes of the rollout.
simwin::DialogTemplate BuildRolloutTemplate(int index);
simwin::DialogTemplate BuildAboutTemplate();

// Registers the eight templates under the module, once per module handle.
void RegisterSetupTemplates(HINSTANCE module);
