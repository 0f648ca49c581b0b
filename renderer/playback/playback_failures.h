// What the playback window tells the host side of the picture on show: why it lacks
// the scene's meshes, and why the GPU failed when the CPU engine drew it in its place
// (its title says both in words); and why its last job gave no picture on either
// engine, which the window shows only by showing nothing new. The window runs in the
// renderer's module, whose code the host cannot call, so it answers a message of its
// own, as a window does; ReadPlaybackFailures sends it. Header-only, for that reason.
#pragma once

#include "engines/records/stage_error.h"
#include "platform/win/win_types.h"
#include "platform/win/win_window.h"

#include <utility>

// lParam: the PlaybackFailures to fill. The window answers 1 once it is filled.
inline constexpr UINT kPlaybackFailuresMessage = 0x802A;

struct PlaybackFailures {
  StageError mesh;  // the last re-bake's job lacks the scene's meshes
  // The CPU engine drew the picture on show in place of a failing GPU; or, where `cpu`
  // failed, why the GPU failed that job first.
  StageError gpu;
  StageError cpu;   // the last job gave no picture: the CPU engine failed too
};

// The failures of the playback window hwnd, from the thread that runs it (the host's
// user-interface thread). False, with out untouched, when hwnd is no playback window
// or its answer ran out of memory.
inline bool ReadPlaybackFailures(HWND hwnd, PlaybackFailures& out) {
  PlaybackFailures answer;
  if (SendMessageW(hwnd, kPlaybackFailuresMessage, 0, reinterpret_cast<LPARAM>(&answer)) != 1) return false;
  out = std::move(answer);
  return true;
}
