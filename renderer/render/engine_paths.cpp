/*
 * Runs one final frame on the GPU renderer or the CPU engine for the host's render, reporting
 * progress and honouring the host's abort. The GPU path bakes once through Begin, then renders one
 * pass per sample so progress can be reported between passes, writes some intermediate pictures to
 * the bitmap, resolves the result and fills the last-render statistics. The CPU path runs the
 * engine on a dedicated thread and polls its row counter every 30 ms. Guard objects end the GPU
 * frame and join the CPU worker on every return, and both paths fill the record's timings.
 */
#include "renderer/render/engine_paths.h"

#include "common/thread.h"
#include "engines/cpu/cpu_renderer.h"
#include "engines/finish/host_bitmaps.h"
#include "engines/gpu/gpu_renderer.h"
#include "platform/host/render/bitmap.h"
#include "platform/host/render/renderer.h"
#include "renderer/cloud_renderer.h"
#include "renderer/last_render_stats.h"
#include "renderer/render/render_record.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Above this many pixels an intermediate picture costs too much to show after every
// pass: only passes 1, 2, 4, 8, ... show one.
constexpr long long kEveryPassPixels = 4000000;
// The CPU path renders at most this many samples, whatever the frame asks for: 64 requested become
// 16.
constexpr int kCpuSampleCap = 16;
constexpr auto kCpuPollInterval = std::chrono::milliseconds(30);

bool IsPowerOfTwo(int i) { return i > 0 && (i & (i - 1)) == 0; }

// The last pass shows nothing because the final resolve follows it. At or below 4,000,000 pixels
// every pass shows a picture, and above that only power-of-two passes do: 1920x1080 (2,073,600)
// shows every pass, while 3840x2160 (8,294,400) shows passes 1, 2, 4 and 8.
bool ShowsIntermediate(const RenderSettings& s, int pass, int samples, int width, int height) {
  if (s.progressiveFB == 0 || pass >= samples) return false;
  return static_cast<long long>(width) * height <= kEveryPassPixels || IsPowerOfTwo(pass);
}

void FillLastRenderStats(const RenderResult& result, const owgpu::GpuStats& stats, double ms) {
  LastRenderStats& last = GlobalLastRenderStats();
  last.valid = 1;
  last.gpu = 1;
  last.width = result.width;
  last.height = result.height;
  last.samples = result.samples;
  last.gridsBaked = stats.gridsBaked;
  last.gridsReused = stats.gridsReused;
  last.boltSegments = stats.boltSegments;
  last.ms = ms;
  last.bakeMs = stats.bakeMs;
  last.voxels = stats.voxels;
  last.cachedGridBytes = stats.cachedGridBytes;
}

// A final render's frame ends with its render, however the GPU path is left: until
// then its grids stay in the caches and a device fault waits for it to be reset, which
// would keep the playback window off the device until the next render.
class FrameEnd {
public:
  explicit FrameEnd(owgpu::GpuRenderer& gpu) : gpu_(gpu) {}
  ~FrameEnd() { gpu_.EndFrame(); }
  FrameEnd(const FrameEnd&) = delete;
  FrameEnd& operator=(const FrameEnd&) = delete;

private:
  owgpu::GpuRenderer& gpu_;
};

// Joins the worker however the polling loop is left, asking it to stop first when
// the loop did not see it finish.
class WorkerJoin {
public:
  WorkerJoin(wh::Thread& thread, std::atomic<bool>& cancel) : thread_(thread), cancel_(cancel) {}
  // The thread is still joinable here only when the polling loop was left before Join. Raising
  // cancel first lets the engine stop early instead of the join waiting out the whole render.
  ~WorkerJoin() {
    if (!thread_.Joinable()) return;
    cancel_.store(true);
    thread_.Join();
  }
  void Join() { thread_.Join(); }

private:
  wh::Thread& thread_;
  std::atomic<bool>& cancel_;
};

}  // namespace

PathOutcome RenderOnGpu(OLCloudRenderer& renderer, const FrameJob& frame, Bitmap* bitmap,
                        RendProgressCallback* prog, RenderResult* result, StageError* failure, RenderRecord* record) {
  if (!renderer.gpu) renderer.gpu.reset(new owgpu::GpuRenderer);
  owgpu::GpuRenderer& gpu = *renderer.gpu;
  const RenderJob& job = frame.job;
  const RenderSettings& s = frame.settings;
  std::vector<CloudLayer> layers;
  FlattenDecks(job, &layers);
  FrameParams params;
  BuildFrameParams(&params, job);
  // This flag is never raised. An abort stops the GPU path by returning Cancelled between passes.
  const std::atomic<bool> cancel{false};
  const auto start = Clock::now();

  // It is declared before Begin so that EndFrame runs on every return, a failed Begin included.
  const FrameEnd end(gpu);
  if (!gpu.Begin(layers, params, s, failure, &cancel)) return PathOutcome::Failed;
  record->bakeMs = MillisecondsSince(start);
  const auto passes = Clock::now();
  double pictureMs = 0.0;
  for (int i = 1; i <= frame.samples; ++i) {
    if (!gpu.RenderPasses(1, failure, &cancel)) return PathOutcome::Failed;
    if (prog && prog->Progress(i, frame.samples) == RENDPROG_ABORT) return PathOutcome::Cancelled;
    if (!ShowsIntermediate(s, i, frame.samples, job.width, job.height)) continue;
    RenderResult picture;
    std::string ignored;
    // The reason an intermediate resolve failed is dropped; only the final resolve reports into
    // failure.
    if (!gpu.Resolve(&picture, &ignored)) continue;  // a failing intermediate is skipped
    const auto write = Clock::now();
    WriteFinalImage(bitmap, job, picture, s, false);
    bitmap->RefreshWindow();
    pictureMs += MillisecondsSince(write);
  }
  if (!gpu.Resolve(result, failure)) return PathOutcome::Failed;

  const double ms = MillisecondsSince(start);
  const owgpu::GpuStats stats = gpu.GetStats();
  result->gpu = 1;
  result->milliseconds = ms;
  result->bakeMilliseconds = stats.bakeMs;
  result->deviceName = stats.deviceName;
  FillLastRenderStats(*result, stats, ms);
  record->boltSegments = stats.boltSegments;
  record->drawnTriangles = static_cast<std::size_t>(stats.meshTriangles);
  // Time spent writing intermediate pictures is moved from the passes' time to the finish time.
  record->passesMs = MillisecondsSince(passes) - pictureMs;
  record->finishMs += pictureMs;
  return PathOutcome::Rendered;
}

PathOutcome RenderOnCpu(const FrameJob& frame, RendProgressCallback* prog, RenderResult* result, StageError* failure,
                        RenderRecord* record) {
  const RenderJob& job = frame.job;
  int decks = 0;
  for (const CloudVolume& volume : job.volumes) decks += static_cast<int>(volume.decks.size());
  std::atomic<int> rowsDone{0};
  std::atomic<bool> cancel{false};
  std::atomic<bool> done{false};
  bool ok = true;
  const int samples = std::min(frame.samples, kCpuSampleCap);
  const auto start = Clock::now();

  *failure = StageError{RenderStage::CpuEngine, false, {}};
  wh::Thread worker;
  const bool started = wh::StartDedicatedThread(worker, [&] {
    try {
      ok = owcpu::RenderFrameCpu(job, samples, result, &rowsDone, &cancel, &failure->text, 0, &failure->outOfMemory);
    } catch (...) {
      ok = false;
      failure->text = "CPU engine: unexpected failure";
    }
    // The release store pairs with the acquire load in the polling loop, so ok, result and failure
    // are visible once done is seen.
    done.store(true, std::memory_order_release);
  });
  if (!started) {
    failure->text = "the CPU engine's worker thread could not be started";
    return PathOutcome::Failed;
  }
  WorkerJoin join(worker, cancel);
  // The total is rows times decks, clamped to [1, INT_MAX]: 1080 rows with 3 decks give 3240, and
  // a job with no decks gives 1.
  const int total = static_cast<int>(std::clamp<long long>(static_cast<long long>(job.height) * decks, 1, INT_MAX));
  while (!done.load(std::memory_order_acquire)) {
    std::this_thread::sleep_for(kCpuPollInterval);
    // An abort only raises the flag; the loop keeps polling until the engine sees it and sets
    // done.
    if (prog && prog->Progress(std::min(rowsDone.load(), total), total) == RENDPROG_ABORT) cancel.exchange(true);
  }
  join.Join();
  record->passesMs = MillisecondsSince(start);
  // An abort outranks a failure: a cancelled job is reported as Cancelled even when ok is false.
  if (cancel.load()) return PathOutcome::Cancelled;
  if (!ok) return PathOutcome::Failed;
  *failure = StageError{};
  return PathOutcome::Rendered;
}
