/*
 * Implements the colour swatch: each "ColorSwatch" window keeps a SwatchState from WM_NCCREATE to
 * WM_NCDESTROY, paints it as a filled, framed rectangle, and tells its parent of changes with
 * CC_COLOR_CHANGE. An IColorSwatch holds only the window, so every getter and setter looks the
 * state up again and answers a default when the window has none. Getting an interface raises the
 * shared live-interface count, and releasing it lowers the count. A test hook plays the user's
 * pick from the colour picker.
 */
#include "platform/host/controls/color_swatch.h"

#include "platform/host/controls/control_window.h"
#include "platform/host/controls/controls_test_control.h"
#include "platform/win/win_test_control.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

using simhost::controls::StateOf;

struct SwatchState {
  AColor colour{0.0f, 0.0f, 0.0f, 1.0f};
  std::wstring title;
  HFONT font = nullptr;
};

constexpr COLORREF kBorder = RGB(30, 30, 30);

// Clamps a channel to 0..1, scales it to a byte and rounds to nearest: 0.5 gives lround(127.5) =
// 128 and 1.7 gives 255, while negatives and NaN give 0 because v > 0 is false for them.
BYTE Channel(float v) {
  if (!(v > 0.0f)) return 0;  // NaN too
  return static_cast<BYTE>(std::lround(std::min(v, 1.0f) * 255.0f));
}

COLORREF ToColorRef(const AColor& c) { return RGB(Channel(c.r), Channel(c.g), Channel(c.b)); }

// A COLORREF carries no alpha, so the caller supplies it; each byte is divided by 255, so 255 maps
// to exactly 1.0.
AColor ToAColor(COLORREF c, float alpha) {
  return AColor(GetRValue(c) / 255.0f, GetGValue(c) / 255.0f, GetBValue(c) / 255.0f, alpha);
}

// A high word of 1 marks the change as final, as the header's message contract says; SendMessageW
// runs the parent's handler before this returns.
void Notify(HWND h) {
  SendMessageW(GetParent(h), CC_COLOR_CHANGE, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(h)), 1),
               reinterpret_cast<LPARAM>(h));
}

// Both brushes are made and deleted within the paint, so no GDI object outlives it; the frame is
// drawn after the fill so that it sits on top.
void Paint(HWND h, const SwatchState& s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  RECT rc;
  GetClientRect(h, &rc);
  HBRUSH fill = CreateSolidBrush(ToColorRef(s.colour));
  FillRect(dc, &rc, fill);
  DeleteObject(fill);
  HBRUSH border = CreateSolidBrush(kBorder);
  FrameRect(dc, &rc, border);
  DeleteObject(border);
  EndPaint(h, &ps);
}

// LifeCycle handles creation and destruction first. A message that arrives while the window has no
// state goes to the default procedure. WM_ERASEBKGND claims erasing is done because the paint
// fills the whole client area anyway.
LRESULT ColorSwatchProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (simhost::controls::LifeCycle<SwatchState>(h, msg, wParam, lParam, result)) return result;
  SwatchState* s = StateOf<SwatchState>(h);
  if (!s) return DefWindowProcW(h, msg, wParam, lParam);
  switch (msg) {
    case WM_SETFONT:
      s->font = reinterpret_cast<HFONT>(wParam);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    case WM_ERASEBKGND: return 1;
    case WM_PAINT:
      Paint(h, *s);
      return 0;
    default: return DefWindowProcW(h, msg, wParam, lParam);
  }
}

// Registers the class during static initialisation of this translation unit.
const bool gRegistered = [] {
  simhost::controls::RegisterControlClass(L"ColorSwatch", ColorSwatchProc);
  return true;
}();

// Checks both that the window is alive and that its class uses this procedure, so a window of
// another class that keeps a pointer at byte 0 is never read as a swatch.
bool IsSwatch(HWND window) {
  return simhost::controls::ControlState<SwatchState>(window, ColorSwatchProc) != nullptr;
}

}  // namespace

// Each call makes a new handle, so two calls for one window give two objects, and each must be
// released on its own.
IColorSwatch* GetIColorSwatch(HWND window) {
  if (!IsSwatch(window)) return nullptr;
  ++simhost::controls::LiveInterfaces();
  return new IColorSwatch(window);
}

// Sets the colour without notifying the parent, then sets the title; a null title becomes empty.
IColorSwatch* GetIColorSwatch(HWND window, const AColor& colour, const MCHAR* title) {
  IColorSwatch* swatch = GetIColorSwatch(window);
  if (!swatch) return nullptr;
  swatch->SetAColor(colour, FALSE);
  StateOf<SwatchState>(window)->title = title ? title : L"";
  return swatch;
}

// The colour starts fully opaque, because a COLORREF has no alpha.
IColorSwatch* GetIColorSwatch(HWND window, COLORREF colour, const MCHAR* title) {
  return GetIColorSwatch(window, ToAColor(colour, 1.0f), title);
}

// Null is ignored and leaves the count unchanged.
void ReleaseIColorSwatch(IColorSwatch* swatch) {
  if (!swatch) return;
  --simhost::controls::LiveInterfaces();
  delete swatch;
}

// Stores the colour, invalidates so the next paint shows it, and only then notifies, so a parent
// that reads the swatch in its handler sees the new colour.
AColor IColorSwatch::SetAColor(const AColor& colour, int notify) {
  SwatchState* s = StateOf<SwatchState>(hwnd_);
  if (!s) return AColor();
  const AColor old = s->colour;
  s->colour = colour;
  InvalidateRect(hwnd_, nullptr, TRUE);
  if (notify) Notify(hwnd_);
  return old;
}

// Keeps the swatch's current alpha and answers the replaced colour converted back, so its channels
// come out rounded to bytes.
COLORREF IColorSwatch::SetColor(COLORREF colour, int notify) {
  SwatchState* s = StateOf<SwatchState>(hwnd_);
  if (!s) return 0;
  return ToColorRef(SetAColor(ToAColor(colour, s->colour.a), notify));
}

COLORREF IColorSwatch::GetColor() {
  SwatchState* s = StateOf<SwatchState>(hwnd_);
  return s ? ToColorRef(s->colour) : 0;
}

AColor IColorSwatch::GetAColor() {
  SwatchState* s = StateOf<SwatchState>(hwnd_);
  return s ? s->colour : AColor();
}

// The pointer is valid only until the title is set again or the window is destroyed.
const MCHAR* IColorSwatch::GetTitle() {
  SwatchState* s = StateOf<SwatchState>(hwnd_);
  return s ? s->title.c_str() : L"";
}

namespace simhost::testcontrol {

// Writes the state directly and always notifies, unlike SetAColor, whose notify is optional; a
// window that is no swatch is left alone.
void PickSwatchColour(HWND swatch, const AColor& colour) {
  if (!IsSwatch(swatch)) return;
  StateOf<SwatchState>(swatch)->colour = colour;
  InvalidateRect(swatch, nullptr, TRUE);
  Notify(swatch);
  simwin::testcontrol::Pump();
}

}  // namespace simhost::testcontrol
