// The playback window: an interactive preview beside the host, at most one per
// process. Every 15 ms it builds a snapshot of the scene through the active
// viewport; a changed scene re-bakes on its worker, an unchanged one gains samples
// until previewMaxSamples. Host (user-interface) thread only.
#pragma once

#include "platform/host/core/notifications.h"
#include "platform/win/win_types.h"

struct PlaybackState;

// Creates the window, or raises it when it is open. A window that cannot be
// created, or whose worker cannot start, leaves nothing behind. Nothing thrown
// leaves it.
void OpenPlaybackWindow();

// Host notification for the system shutdown: destroys the window when there is one.
// Registered at the first opening.
void ClosePlaybackOnShutdown(void* param = nullptr, NotifyInfo* info = nullptr);

LRESULT PlaybackWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The timer's work, while the window follows the host: a changed signature hands
// the worker a re-bake of the new snapshot (aborting the running job); an unchanged
// one, with progressive refinement on, hands it more samples of the last re-bake's
// job when it is idle and the GPU picture on show is below previewMaxSamples.
void PlaybackTick(PlaybackState& state);

// The title: the version alone without statistics, else the picture's size,
// samples, time, bake time, rate, engine (with the GPU's error when the CPU engine
// drew in its place) and whether playback is paused.
void UpdatePlaybackTitle(PlaybackState& state);
