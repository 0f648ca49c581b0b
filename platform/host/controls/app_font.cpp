// The host's application font.
#include "platform/host/core/interface.h"
#include "platform/win/gdi/win_gdi.h"

// The font is made on the first call and shared by every later caller; the height of -11 asks GDI
// for a character height of 11 logical units.
HFONT Interface::GetAppHFont() {
  static const HFONT font =
      CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, 0, 0, 0, 0, 0, L"Segoe UI");
  return font;
}
