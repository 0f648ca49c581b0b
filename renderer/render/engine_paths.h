// The two ways a final render's frame is rendered: the renderer's GPU engine pass by
// pass with progress, cancellation and intermediate pictures, or the CPU engine on a
// worker thread that the host thread polls. Host thread only.
#pragma once

#include "engines/records/render_result.h"
#include "engines/records/stage_error.h"
#include "renderer/render/frame_job.h"

class Bitmap;
class OLCloudRenderer;
class RendProgressCallback;
struct RenderRecord;

enum class PathOutcome {
  Rendered,   // `result` holds the frame
  Failed,     // `error` says why, and at which stage
  Cancelled,  // the user asked to stop
};

// The GPU path: makes the renderer's GpuRenderer at its first use, Begin, one pass per
// sample (each followed by Progress and, with the progressive frame buffer, an
// intermediate picture in `bitmap` when the size or the pass number allows), then
// the final resolve. On success the result is marked as the GPU's and
// LastRenderStats is filled. The frame is ended on every way out.
PathOutcome RenderOnGpu(OLCloudRenderer& renderer, const FrameJob& frame, Bitmap* bitmap,
                        RendProgressCallback* prog, RenderResult* result, StageError* error, RenderRecord* record);

// The CPU path: the CPU engine with at most 16 samples on a worker thread, Progress
// every 30 ms over the rows of every deck. Failed also when no worker can start.
PathOutcome RenderOnCpu(const FrameJob& frame, RendProgressCallback* prog, RenderResult* result, StageError* error,
                        RenderRecord* record);
