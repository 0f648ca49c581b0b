// The playback window's worker: it takes the jobs the user-interface thread hands
// over, renders them on the window's own GPU renderer or the CPU engine, hands
// the picture back and tells the window.
#pragma once

#include "engines/records/render_job.h"
#include "engines/records/stage_error.h"

#include <cstdint>
#include <string>
#include <vector>

struct PlaybackState;

// The picture of one job as the window shows it.
struct PlaybackPicture {
  std::vector<uint8_t> image;  // blue, green, red, 255 per pixel, rows from the top
  int32_t samples = 0;         // per pixel
  bool gpu = false;
  std::string engineName;      // the device's name; empty for the CPU
  double bakeMs = 0.0;         // the GPU bake of a re-bake; 0 after a CPU render
  StageError gpuError;         // why the GPU engine failed when the CPU engine drew instead, or failed too
  StageError cpuError;         // no picture: why the CPU engine failed; stage None for an aborted job
};

// One job: on the window's GPU renderer (made at its first use; Begin first when
// re-baking, then `samples` passes and the display resolve) unless the job asks
// for the CPU engine or there is no device; when that path fails or throws, and
// the job was not aborted, on the CPU engine with previewAA samples, finished here,
// with the GPU's error. False when neither gave a picture, with the CPU engine's
// failure beside the GPU's unless the job was aborted. Worker thread; nothing thrown
// leaves it.
bool RenderPlaybackJob(PlaybackState& state, const RenderJob& job, bool rebake, int samples,
                       PlaybackPicture* out);

// Until `stop`: waits for a job, renders it and, unless it failed, puts the
// picture on show and posts the frame message to the window; a job that failed on
// both engines is kept on record until the next picture.
void PlaybackWorker(PlaybackState& state);

// The worker thread's body: PlaybackWorker, with nothing thrown leaving the thread.
void PlaybackThreadProc(PlaybackState* state);
