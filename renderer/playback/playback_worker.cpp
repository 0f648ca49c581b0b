#include "renderer/playback/playback_worker.h"

#include "engines/cpu/cpu_renderer.h"
#include "engines/cpu/pixel_ray.h"
#include "engines/finish/finish.h"
#include "engines/finish/finish_params.h"
#include "engines/gpu/gpu_device.h"
#include "platform/win/win_window.h"
#include "renderer/playback/playback_state.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <memory>
#include <new>

namespace {

constexpr int kEngineCpuOnly = 2;
// The smoothing of the re-bake rate: fps := kFpsWeight / dt + (1 - kFpsWeight) fps.
constexpr double kFpsWeight = 0.3;
constexpr double kMinFpsInterval = 1e-4;  // seconds

std::size_t PictureBytes(const RenderJob& job) {
  return static_cast<std::size_t>(std::max(job.width, 0)) * static_cast<std::size_t>(std::max(job.height, 0)) * 4;
}

// The window's GPU renderer: Begin when re-baking, the passes, the display resolve.
// False with the reason in `failure`, which stays empty when the job asks for the CPU
// engine or there is no device.
bool RenderOnGpu(PlaybackState& state, const RenderJob& job, bool rebake, int samples, PlaybackPicture* out,
                 StageError* failure) {
  std::string* error = &failure->text;
  if (job.settings.engine == kEngineCpuOnly) return false;
  if (!owgpu::QueryGpuDevice(nullptr, 0, error)) {
    if (!error->empty()) failure->stage = RenderStage::GpuEngine;
    return false;
  }
  // One whose context could not be allocated is made again: the next job tries anew.
  if (!state.gpu || !state.gpu->Context()) state.gpu = std::make_unique<owgpu::GpuRenderer>();
  owgpu::GpuRenderer& gpu = *state.gpu;
  if (rebake) {
    std::vector<CloudLayer> layers;
    FlattenDecks(job, &layers);
    FrameParams params;
    BuildFrameParams(&params, job);
    const bool begun = gpu.Begin(layers, params, job.settings, failure, &state.abort);
    out->bakeMs = gpu.GetStats().bakeMs;
    if (!begun) return false;
  }
  if (!gpu.RenderPasses(std::max(1, samples), failure, &state.abort)) return false;
  if (!gpu.ResolveWindow(&out->image, failure)) return false;
  if (out->image.size() != PictureBytes(job)) {
    *failure = StageError{RenderStage::GpuEngine, false, "display image of the wrong size"};
    return false;
  }
  out->samples = gpu.SampleCount();
  out->engineName = gpu.GetStats().deviceName;
  out->gpu = true;
  *failure = StageError{};
  return true;
}

uint8_t DisplayByte(float v) { return static_cast<uint8_t>(owfinish::Clamp01f(v) * 255.0f + 0.5f); }

// The CPU engine with previewAA samples, finished over the sky or background. False
// with the engine's failure in out->cpuError, or with none for an aborted job.
bool RenderOnCpu(PlaybackState& state, const RenderJob& job, PlaybackPicture* out) {
  if (state.abort.load()) return false;
  RenderResult result;
  StageError failure{RenderStage::CpuEngine, false, {}};
  if (!owcpu::RenderFrameCpu(job, std::max(1, job.settings.previewAA), &result, nullptr, &state.abort, &failure.text,
                             0, &failure.outOfMemory)) {
    // A job a re-bake superseded stopped at its cancel flag: the engine did not fail.
    if (!state.abort.load()) out->cpuError = std::move(failure);
    return false;
  }
  if (result.width != job.width || result.height != job.height || !ResultImageComplete(result)) {
    out->cpuError = StageError{RenderStage::CpuEngine, false, "incomplete image"};
    return false;
  }
  owfinish::FinishConst fc;
  owfinish::BuildFinishParams(&fc, job.settings, owfinish::MakeFloat3(job.sunDir.data()),
                              owfinish::MakeFloat3(job.background.data()));
  out->image.resize(PictureBytes(job));
  uint8_t* px = out->image.data();
  const float* pixel = result.image.data();
  for (int i = 0; i < job.height; ++i) {
    for (int j = 0; j < job.width; ++j, px += 4, pixel += 4) {
      owfinish::Float3 dir;
      PixelRay(job, static_cast<float>(j) + 0.5f, static_cast<float>(i) + 0.5f, &dir);
      const owfinish::Rgba c = owfinish::FinishPixel(fc, pixel, dir);
      px[0] = DisplayByte(c.b);
      px[1] = DisplayByte(c.g);
      px[2] = DisplayByte(c.r);
      px[3] = 255;
    }
  }
  out->samples = result.samples;
  return true;
}

}  // namespace

bool RenderPlaybackJob(PlaybackState& state, const RenderJob& job, bool rebake, int samples,
                       PlaybackPicture* out) {
  *out = PlaybackPicture();
  // A job that throws (a BVH build out of memory, say) is a failed one: the worker
  // thread must outlive it.
  bool shown = false;
  StageError gpuError;
  try {
    shown = RenderOnGpu(state, job, rebake, samples, out, &gpuError);
  } catch (const std::bad_alloc&) {
    gpuError.stage = RenderStage::GpuEngine;
    gpuError.outOfMemory = true;
    gpuError.text = "out of memory";
  } catch (...) {
    gpuError.stage = RenderStage::GpuEngine;
    gpuError.text = "unknown error";  // short enough to need no allocation here
  }
  if (shown) return true;
  *out = PlaybackPicture();
  out->gpuError = std::move(gpuError);
  try {
    if (RenderOnCpu(state, job, out)) return true;
  } catch (const std::bad_alloc&) {
    out->cpuError = StageError{RenderStage::CpuEngine, true, "out of memory"};  // short: no allocation
  } catch (...) {
    out->cpuError = StageError{RenderStage::CpuEngine, false, "unknown error"};
  }
  out->image = std::vector<uint8_t>();
  return false;
}

void PlaybackWorker(PlaybackState& state) {
  for (;;) {
    RenderJob job;
    bool rebake = false;
    int32_t frame = 0;
    int32_t samples = 1;
    {
      std::unique_lock<std::mutex> lock(state.mutex);
      state.wake.wait(lock, [&] { return state.pending || state.stop; });
      if (state.stop) return;
      job = std::move(state.pendingJob);
      rebake = state.pendingRebake != 0;
      frame = state.pendingFrame;
      samples = state.pendingSamples;
      state.pending = false;
      state.busy = true;
      state.abort.store(false);
    }
    const auto start = PlaybackClock::now();
    PlaybackPicture picture;
    const bool shown = RenderPlaybackJob(state, job, rebake, samples, &picture);

    HWND window = nullptr;
    {
      std::lock_guard<std::mutex> lock(state.mutex);
      state.busy = false;
      if (shown) {
        // Swapped, not copied: nothing here may throw while the picture changes hands.
        state.image.swap(picture.image);
        state.width = job.width;
        state.height = job.height;
        const auto now = PlaybackClock::now();
        state.ms = std::chrono::duration<double, std::milli>(now - start).count();
        state.samples = picture.samples;
        state.frame = frame;
        state.gpuShown = picture.gpu;
        state.engineName.swap(picture.engineName);
        state.gpuError = std::move(picture.gpuError);
        if (rebake) {
          state.bakeMs = picture.bakeMs;
          const double dt = std::chrono::duration<double>(now - state.lastTime).count();
          state.lastTime = now;
          if (dt > kMinFpsInterval) state.fps = kFpsWeight / dt + (1.0 - kFpsWeight) * state.fps;
        }
        window = state.hwnd;
        state.failedCpu = StageError{};
        state.failedGpu = StageError{};
      } else if (picture.cpuError.Failed()) {
        state.failedCpu = std::move(picture.cpuError);
        state.failedGpu = std::move(picture.gpuError);
      }
    }
    if (window) PostMessageW(window, kPlaybackFrameMessage, 0, 0);
  }
}

void PlaybackThreadProc(PlaybackState* state) {
  try {
    PlaybackWorker(*state);
  } catch (...) {
    // Only the mutex or the condition variable can throw here; the window stays and
    // shows what it had, and destruction still joins this thread.
  }
}
