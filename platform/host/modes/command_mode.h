// Command modes: what the host does with mouse input in the viewports. One mode
// is current at a time; a plug-in makes its own mode current to take the mouse,
// and the host hands every mouse event to that mode's mouse procedure.
#pragma once

#include "platform/host/scene/create_mouse.h"
#include "platform/win/win_types.h"

#include <cstdint>

// Key and button flags of a mouse event.
inline constexpr int MOUSE_SHIFT = 1 << 0;
inline constexpr int MOUSE_CTRL = 1 << 1;
inline constexpr int MOUSE_ALT = 1 << 2;
inline constexpr int MOUSE_LBUTTON = 1 << 3;
inline constexpr int MOUSE_MBUTTON = 1 << 4;
inline constexpr int MOUSE_RBUTTON = 1 << 5;

// The host's standard command modes, for SetStdCommandMode.
inline constexpr int CID_OBJSELECT = 1;

// Command-mode classes the host knows.
inline constexpr int SELECT_COMMAND = 1;

class MouseCallBack {
public:
  virtual ~MouseCallBack() = default;
  // One mouse event in the viewport hwnd: msg is a MOUSE_* message, point the
  // index of the click within the mode's sequence, flags the MOUSE_* keys and
  // buttons held, m the screen point. Answering 0 ends the sequence.
  virtual int proc(HWND hwnd, int msg, int point, int flags, IPoint2 m) = 0;
};

// What the host redraws in the foreground when a mode changes.
class ChangeForegroundCallback {
public:
  virtual ~ChangeForegroundCallback() = default;
};

// The marker a mode answers from ChangeFGProc when its foreground is the
// selected objects.
inline ChangeForegroundCallback* const CHANGE_FG_SELECTED =
    reinterpret_cast<ChangeForegroundCallback*>(std::uintptr_t{1});

class CommandMode {
public:
  // The host knows every mode there is (a test control finds one by its ID).
  CommandMode();
  CommandMode(const CommandMode&) = delete;
  CommandMode& operator=(const CommandMode&) = delete;
  virtual ~CommandMode();
  virtual int Class() = 0;
  virtual int SuperClass() = 0;
  virtual int ID() = 0;
  // The mouse procedure; numPoints receives the clicks of one sequence.
  virtual MouseCallBack* MouseProc(int* numPoints) = 0;
  virtual ChangeForegroundCallback* ChangeFGProc() = 0;
  // Whether the foreground must be rebuilt when this mode follows oldMode.
  virtual BOOL ChangeFG(CommandMode* oldMode) = 0;
  virtual void EnterMode() = 0;
  virtual void ExitMode() = 0;
};
