// Time of the headless Windows layer: a virtual millisecond clock that only
// tests advance, so everything timed is deterministic, and timers on it.
#pragma once

#include "platform/win/win_types.h"

using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

inline constexpr UINT USER_TIMER_MINIMUM = 0x0000000A;
inline constexpr UINT USER_TIMER_MAXIMUM = 0x7FFFFFFF;

DWORD GetTickCount();
// A window timer (window, id) replaces one of the same id and answers 1. A
// thread-less timer (no window) gets a fresh id unless id names one of them,
// which it replaces. Periods are clamped to USER_TIMER_MINIMUM ..
// USER_TIMER_MAXIMUM. Without a procedure the window receives WM_TIMER.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
BOOL KillTimer(HWND window, UINT_PTR id);
