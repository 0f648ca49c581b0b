// The host's custom button: windows of the global class "CustButton", a push
// or check button with a highlight colour for its pressed-in state. A click
// (or BM_CLICK) toggles a check button, then sends BN_CLICKED to the parent.
#pragma once

#include "platform/host/core/strings.h"
#include "platform/win/win_window.h"

enum CustButType { CBT_PUSH = 0, CBT_CHECK = 1 };

class ICustButton {
public:
  HWND GetHwnd() const { return hwnd_; }
  void SetType(CustButType type);
  void SetCheck(BOOL checked);
  BOOL IsChecked();
  void SetHighlightColor(COLORREF colour);
  COLORREF GetHighlightColor();
  void SetText(const MCHAR* text);

private:
  friend ICustButton* GetICustButton(HWND window);
  explicit ICustButton(HWND window) : hwnd_(window) {}
  HWND hwnd_;
};

// Null when the window is no custom button. Every interface got must be
// released.
ICustButton* GetICustButton(HWND window);
void ReleaseICustButton(ICustButton* button);
