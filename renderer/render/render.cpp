// The renderer's per-frame entry: the frame's job, the engine, the finish into the
// host's bitmaps and the prompt line. It is the host's boundary: nothing thrown
// below it leaves it.
#include "common/wide_format.h"
#include "engines/finish/host_bitmaps.h"
#include "engines/gpu/gpu_device.h"
#include "platform/host/core/interface.h"
#include "platform/host/render/bitmap.h"
#include "renderer/cloud_renderer.h"
#include "renderer/debug_log.h"
#include "renderer/render/engine_paths.h"
#include "renderer/render/frame_job.h"
#include "renderer/render/render_record.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <new>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// Values of settings.engine: 1 renders only on the GPU and reports its failure, 2 renders only on
// the CPU, and any other value tries the GPU and falls back to the CPU.
constexpr int kEngineGpuOnly = 1;
constexpr int kEngineCpuOnly = 2;
// Prompt durations in milliseconds, as passed to DisplayTempPrompt.
constexpr int kResultPromptMs = 5000;
constexpr int kGpuErrorPromptMs = 6000;

// The prompt line, which also tells of meshes the frame had to leave out.
void ShowPrompt(std::wstring text, int msec, RenderRecord* record) {
  // The note goes on the text before it is shown, so the screen and record->prompt both say that
  // meshes are missing.
  if (record->meshError.Failed()) text += L" - without meshes (" + wh::Widen(record->meshError.text) + L")";
  if (Interface* ip = GetCOREInterface()) ip->DisplayTempPrompt(text.c_str(), msec);
  // The record keeps the prompt even when there is no interface to show it.
  record->prompt = wh::Narrow(text);
}

void LogResult(const RenderResult& result, const std::string& error) {
  const std::size_t pixels = ResultPixelCount(result);
  double sum = 0.0;
  float peak = 0.0f;
  // Takes alpha as every fourth float and stops at the end of the image if it holds fewer than
  // four floats per pixel.
  for (std::size_t i = 0; i < pixels && 4 * i + 3 < result.image.size(); ++i) {
    const float a = result.image[4 * i + 3];
    sum += a;
    peak = std::max(peak, a);
  }
  // An empty result logs a mean of 0 instead of dividing by zero.
  const double mean = pixels > 0 ? sum / static_cast<double>(pixels) : 0.0;
  DebugLog("  result gpu=%d samples=%d ms=%.1f bake=%.1f alpha max=%.3f mean=%.4f err=%s", result.gpu, result.samples,
           result.milliseconds, result.bakeMilliseconds, peak, mean, error.c_str());
}

// The picture and the render elements into the host's bitmaps, then the prompt.
void Finish(const FrameJob& frame, const RenderResult& result, const std::string& gpuError, Bitmap* bitmap,
            RenderRecord* record) {
  const auto start = Clock::now();
  LogResult(result, gpuError);
  WriteFinalImage(bitmap, frame.job, result, frame.settings, false);
  bitmap->RefreshWindow();
  for (const owelem::ElementOutput& element : frame.elements) {
    WriteRenderElement(element.bitmap, element.kind, frame.job, result, frame.settings);
    element.bitmap->RefreshWindow();
  }
  record->elements = frame.elements.size();
  // Adds to finishMs rather than setting it, because the record's finishMs also covers the
  // intermediate pictures.
  record->finishMs += std::chrono::duration<double, std::milli>(Clock::now() - start).count();

  if (result.gpu != 0) {
    ShowPrompt(wh::FormatWide(512, L"OstluneWildhold Render: %d spp on %ls in %.0f ms (grid bake %.0f ms)",
                              result.samples, wh::Widen(result.deviceName).c_str(), result.milliseconds,
                              result.bakeMilliseconds),
               kResultPromptMs, record);
  } else if (!gpuError.empty()) {
    // The automatic engine fell back: say so, rather than blame a missing card.
    ShowPrompt(wh::FormatWide(512, L"OstluneWildhold Render: rendered on the CPU (GPU failed: %ls)",
                              wh::Widen(gpuError).c_str()),
               kResultPromptMs, record);
  } else {
    ShowPrompt(L"OstluneWildhold Render: rendered on the CPU (no CUDA card, or Engine = CPU)", kResultPromptMs,
               record);
  }
}

int RenderFrame(OLCloudRenderer& renderer, TimeValue t, Bitmap* bitmap, RendProgressCallback* prog, ViewParams* vp,
                RenderRecord* record) {
  // A missing or empty bitmap returns 0 and is left untouched.
  if (!bitmap || bitmap->Width() <= 0 || bitmap->Height() <= 0) return 0;
  RenderView view;
  if (!ChooseRenderView(renderer, t, vp, &view)) {
    // With no usable view the bitmap is filled opaque black, but 0 is still returned.
    FillBitmap(bitmap, 0.0f, 0.0f, 0.0f, 1.0f);
    return 0;
  }
  FrameJob frame;
  BuildFrameJob(renderer, t, bitmap->Width(), bitmap->Height(), view, &frame, record);
  if (prog) prog->SetTitle(L"OstluneWildhold Render: rendering clouds");

  RenderResult result;
  StageError error;
  std::string gpuError;
  bool rendered = false;
  // A device whose probe failed is a failing GPU, not a missing one.
  std::string probeFailure;
  // The GPU is tried unless the engine is CPU-only, and only when a device answers the probe or
  // the probe reported a failure. With no device and no failure text the GPU step is skipped, and
  // the final prompt then names a missing card.
  if (frame.settings.engine != kEngineCpuOnly &&
      (owgpu::QueryGpuDevice(nullptr, 0, &probeFailure) || !probeFailure.empty())) {
    PathOutcome outcome = PathOutcome::Failed;
    if (probeFailure.empty()) {
      outcome = RenderOnGpu(renderer, frame, bitmap, prog, &result, &error, record);
    } else {
      // A probe failure becomes a GpuEngine stage error without running the GPU path, and then
      // goes through the Failed case like a failed render.
      error = StageError{RenderStage::GpuEngine, false, probeFailure};
    }
    switch (outcome) {
      // Cancellation ends the frame with no picture and no CPU fallback.
      case PathOutcome::Cancelled: return 0;
      case PathOutcome::Rendered: rendered = true; break;
      case PathOutcome::Failed:
        DebugLog("  GPU path failed: %s", error.text.c_str());
        // An empty reason would give a blank prompt, so it is filled before use.
        if (error.text.empty()) error.text = "unknown error";
        if (frame.settings.engine == kEngineGpuOnly) {
          ShowPrompt(wh::FormatWide(512, L"OstluneWildhold Render (GPU): %ls", wh::Widen(error.text).c_str()),
                     kGpuErrorPromptMs, record);
          record->failure = error;
          return 0;
        }
        // Saved so Finish can say the automatic engine fell back, and why.
        gpuError = error.text;
        record->gpuError = error;
        break;
    }
  }
  if (!rendered) {
    // Reset so nothing the GPU path left behind reaches the CPU engine or the finish.
    result = RenderResult();
    error = StageError{};
    const PathOutcome outcome = RenderOnCpu(frame, prog, &result, &error, record);
    if (outcome == PathOutcome::Failed) {
      DebugLog("  CPU engine failed: %s", error.text.c_str());
      record->failure = error;
    }
    if (outcome != PathOutcome::Rendered) return 0;
    // The CPU result's time is replaced by the passes time in the record.
    result.milliseconds = record->passesMs;
  }
  record->gpu = result.gpu != 0;
  record->device = result.gpu != 0 ? result.deviceName : std::string();
  record->samples = result.samples;
  record->width = result.width;
  record->height = result.height;
  Finish(frame, result, gpuError, bitmap, record);
  // Ends on samples of samples so the host sees the frame as complete.
  if (prog) prog->Progress(frame.samples, frame.samples);
  return 1;
}

}  // namespace

int OLCloudRenderer::Render(TimeValue t, Bitmap* tobm, FrameRendParams&, HWND, RendProgressCallback* prog,
                            ViewParams* viewPar) {
  // The record is reset on every call; RenderFrame fills it as it goes. Only bad_alloc sets a
  // failure here, while other exceptions only log and keep whatever RenderFrame recorded.
  lastRender = RenderRecord();
  try {
    lastRender.answer = RenderFrame(*this, t, tobm, prog, viewPar, &lastRender);
  } catch (const std::bad_alloc&) {
    DebugLog("Render failed: out of memory");
    lastRender.answer = 0;
    lastRender.failure = StageError{RenderStage::Renderer, true, "out of memory"};
  } catch (const std::exception& e) {
    DebugLog("Render failed: %s", e.what());
    lastRender.answer = 0;
  } catch (...) {
    DebugLog("Render failed: unknown exception");
    lastRender.answer = 0;
  }
  return lastRender.answer;
}
