// Shared internals of the headless Windows layer: the window table, the UI
// state and the pieces one part of the layer lends another. Only the layer's
// own sources include this.
#pragma once

#include "platform/win/win_dialog_template.h"
#include "platform/win/gdi/win_gdi.h"
#include "platform/win/win_window.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace simwin::detail {

struct WindowClass {
  std::wstring name;
  HINSTANCE instance = nullptr;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int clsExtra = 0;
  int wndExtra = 0;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  bool builtIn = false;
  ATOM atom = 0;
};

// State of the built-in controls, kept in their window record.
struct ControlData {
  UINT check = BST_UNCHECKED;
  bool pushed = false;  // a button held down under the mouse
  std::vector<std::wstring> items;
  int curSel = -1;
  int dropHeight = 0;
  int selStart = 0;  // edit selection; the caret sits at selEnd
  int selEnd = 0;
  int limit = 30000;
};

struct Window {
  HWND handle = nullptr;
  HWND parent = nullptr;  // WS_CHILD windows
  HWND owner = nullptr;   // top-level windows
  std::shared_ptr<const WindowClass> cls;
  HINSTANCE instance = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  int id = 0;
  std::wstring text;
  RECT rect;  // parent's client coordinates, or the screen's
  WNDPROC proc = nullptr;
  LONG_PTR userData = 0;
  std::vector<unsigned char> extra;
  std::vector<HWND> children;  // bottom of the z-order first
  bool destroying = false;
  // Painting: the invalid region as one rectangle, and the client pixels
  // (0xAARRGGBB, rows from the top).
  bool invalid = false;
  bool eraseNeeded = false;
  RECT invalidRect;
  int bufferWidth = 0;
  int bufferHeight = 0;
  std::vector<std::uint32_t> pixels;
  // Dialogs.
  DialogHandler handler;
  int resourceId = 0;
  // Controls.
  HFONT font = nullptr;
  ControlData control;
};

// The table is read by PostMessageW from any thread; everything else runs on
// the user-interface thread, which alone adds and removes windows, so a
// record found there stays valid until that thread destroys it.
std::recursive_mutex& TableMutex();
Window* Find(HWND window);
// Windows without a parent, bottom of the z-order first.
std::vector<HWND> TopLevelWindows();
// Every window, parents before children, in z-order.
std::vector<HWND> AllWindowsTopDown();
void ForgetAllWindows();

// Geometry helpers.
RECT NonClientInsets(DWORD style, DWORD exStyle);
int ClientWidth(const Window& w);
int ClientHeight(const Window& w);
// Screen position of the client area's top-left corner.
POINT ClientOrigin(const Window& w);
bool IsShown(const Window& w);  // visible, and so are its ancestors
void Invalidate(Window& w, bool erase);
// Moves or sizes a window (the pixel buffer follows its client size); with
// notify, sends WM_SIZE and WM_MOVE for what changed.
void SetGeometry(HWND window, const RECT& rect, bool notify);
void RaiseInZOrder(HWND window, bool toTop);
void PlaceBehind(HWND window, HWND above);
int DisableThreadCalls();
void ResetDisableThreadCalls();

// Focus, capture and mouse tracking, for destruction and the drivers. With
// notify, the window hears WM_KILLFOCUS and WM_CAPTURECHANGED for what it
// loses.
void DropInputState(HWND window, bool notify);
void ResetInput();
void ResetForeground();
HWND WindowFromScreenPoint(POINT screen);
void UpdateMouseLeave();

// Timers and the queue.
void KillWindowTimers(HWND window);
void ResetTimers();
void ResetQueue();
int DispatchPosted();
int FireDueTimers();
int PaintInvalidWindows();

// GDI pieces lent to the controls and the pictures.
void ForgetWindowDcs(HWND window);
void ResetGdi();
struct FontMetrics {
  int lineHeight = 13;
  int advance = 6;
  int scale = 1;
  bool bold = false;
};
FontMetrics MetricsOf(HFONT font);
// Draws one line of text into a pixel buffer (rows of `width` pixels) with
// the top-left of the line at (x, y), clipped to clip.
void RasterText(std::vector<std::uint32_t>& pixels, int width, const RECT& clip, int x, int y,
                const std::wstring& text, const FontMetrics& font, COLORREF colour);
int TextWidth(const std::wstring& text, const FontMetrics& font);
std::uint32_t PixelOf(COLORREF colour);
COLORREF SystemColour(int index);

// Window procedures of the built-in classes.
LRESULT StaticWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ButtonWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT EditWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ComboWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ListWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT DialogWndProc(HWND, UINT, WPARAM, LPARAM);
// A plain window for a template control whose class nobody registered.
LRESULT StandInWndProc(HWND, UINT, WPARAM, LPARAM);

// WM_SETFONT and WM_GETFONT, which every built-in control answers.
bool HandleFont(Window& w, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
HFONT FontOrSystem(const Window& w);
// Sends WM_COMMAND with the control's id and code to its parent.
void NotifyParent(HWND control, WORD code);
// Creates a window of a class looked up by name; stand-in classes come from
// dialog templates.
HWND CreateWindowOfClass(std::shared_ptr<const WindowClass> cls, DWORD exStyle, LPCWSTR name, DWORD style,
                         int x, int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                         LPVOID param);
std::shared_ptr<const WindowClass> FindClass(LPCWSTR name, HINSTANCE instance);
std::shared_ptr<const WindowClass> StandInClass(const std::wstring& name);
// Drops the dialog templates a module registered.
void ForgetDialogTemplates(HINSTANCE module);

// Dialog units.
inline constexpr int kDialogBaseX = 6;
inline constexpr int kDialogBaseY = 13;

}  // namespace simwin::detail
