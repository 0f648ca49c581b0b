/*
 * Answers the host's interface colours by id, through one function-local manager that every caller
 * shares.
 */
#include "platform/host/controls/color_manager.h"

COLORREF IColorManager::GetColor(ColorId id) const {
  switch (id) {
    case kActiveCommand: return RGB(98, 168, 235);
    default: return RGB(0, 0, 0);
  }
}

IColorManager* ColorMan() {
  static IColorManager manager;
  return &manager;
}
