#include "plants/controls/control_window.h"

namespace controls_detail {

void RegisterOnce(bool& registered, HINSTANCE instance, WNDPROC proc, const wchar_t* name) {
  if (registered) return;
  WNDCLASSEXW wc;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = proc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = nullptr;
  wc.lpszClassName = name;
  registered = RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

void Repaint(HWND window) { InvalidateRect(window, nullptr, TRUE); }

void FillWith(HDC dc, const RECT& rect, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &rect, brush);
  DeleteObject(brush);
}

void AskForLeave(HWND window) {
  TRACKMOUSEEVENT tme;
  tme.dwFlags = TME_LEAVE;
  tme.hwndTrack = window;
  TrackMouseEvent(&tme);
}

}  // namespace controls_detail
