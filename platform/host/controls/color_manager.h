// The host's colour manager: the colours of the host's own user interface,
// looked up by id, so that plug-in controls match the host's look.
#pragma once

#include "platform/win/win_types.h"

using ColorId = DWORD;

// The highlight of a command button whose mode is on.
inline constexpr ColorId kActiveCommand = 4;

class IColorManager {
public:
  // An id the host has no colour for answers black.
  COLORREF GetColor(ColorId id) const;
};

// The host's one colour manager; always there while the host runs.
IColorManager* ColorMan();
