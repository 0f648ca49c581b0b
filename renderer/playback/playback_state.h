// The state of the playback window, shared by its user-interface thread (timer,
// snapshot, painting, keys, title) and its worker. `mutex` guards the hand-over
// (pendingJob to pending, stop, busy), the shown picture (image to gpuError, bakeMs,
// fps, lastTime) and the failed job (failedCpu, failedGpu); `abort` is read by the
// engines without it; hwnd is written under it once destruction starts. The rest
// belongs to the user-interface thread, and `gpu` to the worker until it is joined.
#pragma once

#include "common/thread.h"
#include "engines/gpu/gpu_renderer.h"
#include "engines/records/render_job.h"
#include "platform/win/win_types.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

inline constexpr const wchar_t* kPlaybackClassName = L"OstluneWildholdRenderPlayback";
inline constexpr const wchar_t* kPlaybackWindowTitle = L"OstluneWildhold Render - playback";
inline constexpr UINT_PTR kPlaybackTimerId = 7;
inline constexpr UINT kPlaybackTimerMs = 15;
// Posted by the worker when a new picture is ready (the window's other message of its
// own, kPlaybackFailuresMessage, is the host side's: playback_failures.h).
inline constexpr UINT kPlaybackFrameMessage = 0x8029;

using PlaybackClock = std::chrono::steady_clock;

struct PlaybackState {
  HWND hwnd = nullptr;  // null once destruction started
  wh::Thread worker;
  std::mutex mutex;
  std::condition_variable wake;

  // The hand-over to the worker.
  RenderJob pendingJob;
  int32_t pendingRebake = 0;  // 1: Begin before the passes; 0: add samples to the frame
  int32_t pendingFrame = 0;
  int32_t pendingSamples = 0;
  bool pending = false;
  bool stop = false;
  bool busy = false;
  // The running job is obsolete: the engines' cancel flag.
  std::atomic<bool> abort{false};

  // The window's own GPU renderer, made on first use.
  std::unique_ptr<owgpu::GpuRenderer> gpu;

  // The shown picture: blue, green, red, alpha per pixel, rows from the top.
  std::vector<uint8_t> image;
  int32_t width = 0;
  int32_t height = 0;
  double ms = 0.0;      // wall time of the last rendered job
  double bakeMs = 0.0;  // GPU bake time of the last re-bake
  int32_t samples = 0;
  int32_t frame = 0;
  bool gpuShown = false;
  std::string engineName;  // the device's name; empty for the CPU
  StageError gpuError;     // why the GPU failed when the CPU engine drew the picture instead
  // The last job ended on neither engine (an aborted one aside): why the CPU engine
  // failed, and the GPU before it (stage None where the job did not try it). The
  // next picture clears them.
  StageError failedCpu;
  StageError failedGpu;
  double fps = 0.0;        // smoothed re-bake rate
  PlaybackClock::time_point lastTime = PlaybackClock::now();

  // The user-interface thread's own.
  int32_t frameCounter = 0;    // signature changes so far
  uint64_t lastSignature = 0;  // 0 forces a re-bake
  bool follow = true;          // false: paused
  RenderJob lastJob;           // the last re-bake's job, kept for refinement
  StageError meshError;        // why the last re-bake's job lacks the scene's meshes
};

// The one playback window's state of the process, or null while none is open.
// User-interface thread only.
PlaybackState* ActivePlayback();
