// The playback window's worker: the CPU picture's bytes, the fallback from a failed
// GPU Begin, aborted jobs, and refinement of a static scene up to the sample limit.
#include "tests/renderer/playback/playback_fixture.h"

#include "engines/cpu/cpu_renderer.h"
#include "engines/finish/host_bitmaps.h"
#include "engines/gpu/gpu_device.h"
#include "platform/host/materials/builtin_maps.h"
#include "platform/host/materials/materials_test_control.h"
#include "renderer/playback/playback_snapshot.h"
#include "renderer/playback/playback_worker.h"
#include "tests/common/guarded_wait.h"
#include "tests/renderer/materials/material_fixtures.h"

#include <atomic>
#include <thread>
#include <tuple>

namespace whtest {
namespace {

constexpr int kEngineCpuOnly = 2;

class PlaybackWorkerTest : public PlaybackTest {
protected:
  static RenderJob Snapshot(PlaybackState& state) {
    RenderJob job;
    uint64_t signature = 0;
    EXPECT_TRUE(SnapshotPlaybackJob(state, &job, &signature));
    return job;
  }
};

uint8_t Byte(float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

TEST_F(PlaybackWorkerTest, TheCpuPictureIsTheFinishedFrameAsBytesWithOpaqueAlpha) {
  SiblingCloud cloud;
  cloud.Add();
  LookAt(Point3(0.0f, -3000.0f, 10.0f), Point3(0.0f, 0.0f, 1200.0f));
  GlobalRenderSettings().engine = kEngineCpuOnly;
  tc::SetColorPipelineMode(0);  // the host bitmap then takes the finish the window uses
  DetachedPlayback playback(64, 36);
  const RenderJob job = Snapshot(playback.state);
  ASSERT_EQ(job.volumes.size(), 1u);

  PlaybackPicture picture;
  ASSERT_TRUE(RenderPlaybackJob(playback.state, job, true, 4, &picture));
  EXPECT_FALSE(picture.gpu);
  EXPECT_TRUE(picture.engineName.empty());
  EXPECT_EQ(picture.bakeMs, 0.0);
  EXPECT_EQ(picture.samples, 1) << "previewAA samples, not the hand-over's";
  ASSERT_EQ(picture.image.size(), 64u * 36u * 4u);

  // The same frame through the host bitmap writer.
  RenderResult result;
  std::string error;
  ASSERT_TRUE(owcpu::RenderFrameCpu(job, 1, &result, nullptr, nullptr, &error)) << error;
  Bitmap bitmap(64, 36);
  WriteFinalImage(&bitmap, job, result, job.settings, false);
  int cloudy = 0;
  for (int y = 0; y < 36; ++y) {
    for (int x = 0; x < 64; ++x) {
      const BMM_Color_fl c = tc::ReadPixel(bitmap, x, y);
      const uint8_t* px = &picture.image[(static_cast<size_t>(y) * 64 + static_cast<size_t>(x)) * 4];
      ASSERT_EQ(px[0], Byte(c.b)) << x << ", " << y;
      ASSERT_EQ(px[1], Byte(c.g)) << x << ", " << y;
      ASSERT_EQ(px[2], Byte(c.r)) << x << ", " << y;
      ASSERT_EQ(px[3], 255);
      cloudy += result.image[(static_cast<size_t>(y) * 64 + static_cast<size_t>(x)) * 4 + 3] > 0.01f ? 1 : 0;
    }
  }
  EXPECT_GT(cloudy, 0) << "the frame shows cloud over the sky";
}

TEST_F(PlaybackWorkerTest, AFailedBeginFallsBackToTheCpuAndTheNextJobTriesTheGpuAgain) {
  AddGround();
  DetachedPlayback playback(64, 36);
  const RenderJob job = Snapshot(playback.state);
  ASSERT_TRUE(owgpu::QueryGpuDevice(nullptr, 0));

  cpu::testcontrol::FailCall(cpu::Api::Malloc, 1, cudaErrorMemoryAllocation);
  PlaybackPicture picture;
  ASSERT_TRUE(RenderPlaybackJob(playback.state, job, true, 1, &picture));
  EXPECT_FALSE(picture.gpu);
  EXPECT_EQ(picture.bakeMs, 0.0);
  EXPECT_TRUE(picture.engineName.empty());
  EXPECT_EQ(picture.gpuError.text, "image buffers: out of memory");
  EXPECT_EQ(picture.image.size(), 64u * 36u * 4u);

  cpu::testcontrol::ClearFailures();
  ASSERT_TRUE(RenderPlaybackJob(playback.state, job, true, 2, &picture));
  EXPECT_TRUE(picture.gpu);
  EXPECT_FALSE(picture.gpuError.Failed());
  EXPECT_EQ(picture.samples, 2);
  EXPECT_FALSE(picture.engineName.empty());
  // A refinement adds to the frame Begin prepared.
  ASSERT_TRUE(RenderPlaybackJob(playback.state, job, false, 3, &picture));
  EXPECT_EQ(picture.samples, 5);

  // An aborted job gives no picture, on neither engine, and no failure of theirs.
  playback.state.abort.store(true);
  EXPECT_FALSE(RenderPlaybackJob(playback.state, job, true, 1, &picture));
  EXPECT_TRUE(picture.image.empty());
  EXPECT_FALSE(picture.cpuError.Failed());
}

// A job that fails on both engines (a failing GPU, then a frame under what the CPU
// engine renders) is kept on record with both failures, under the lock, until the
// next picture; one that was aborted changes nothing.
TEST_F(PlaybackWorkerTest, AJobThatFailsOnBothEnginesIsKeptUntilTheNextPicture) {
  SiblingCloud cloud;
  cloud.Add();
  LookAt(Point3(0.0f, -3000.0f, 10.0f), Point3(0.0f, 0.0f, 1200.0f));
  DetachedPlayback playback(64, 36);
  PlaybackState& state = playback.state;
  const RenderJob good = Snapshot(state);
  RenderJob tiny = good;
  tiny.width = tiny.height = 2;
  wh::Thread worker;
  ASSERT_TRUE(wh::StartDedicatedThread(worker, [&state] { PlaybackWorker(state); }));
  // Hands the job over as a re-bake and waits for the worker to be done with it;
  // an aborted one waits for the device, held elsewhere, until the abort.
  const auto render = [&state](const RenderJob& job, bool aborted) {
    std::unique_lock<std::mutex> device(owgpu::GpuMutex(), std::defer_lock);
    if (aborted) device.lock();
    {
      std::lock_guard<std::mutex> lock(state.mutex);
      state.pendingJob = job;
      state.pendingRebake = 1;
      state.pending = true;
    }
    state.wake.notify_one();
    if (aborted) {
      const bool taken = wh::test::WaitUntil([&state] { return Read(state).busy; });
      state.abort.store(true);
      device.unlock();
      ASSERT_TRUE(taken) << "the worker did not take the job";
    }
    ASSERT_TRUE(TickUntil([&] {
      const Shown s = Read(state);
      return !s.busy && !s.pending;
    }));
  };
  const auto failed = [&state] {
    std::lock_guard<std::mutex> lock(state.mutex);
    return std::pair(state.failedCpu, state.failedGpu);
  };

  cpu::testcontrol::FailCall(cpu::Api::Malloc, 1, cudaErrorMemoryAllocation);
  render(tiny, false);
  cpu::testcontrol::ClearFailures();
  auto [cpu, gpu] = failed();
  EXPECT_EQ(cpu.stage, RenderStage::CpuEngine);
  EXPECT_EQ(cpu.text, "image too small");
  EXPECT_FALSE(cpu.outOfMemory);
  EXPECT_EQ(gpu.stage, RenderStage::GpuEngine);
  EXPECT_TRUE(gpu.text.ends_with(": out of memory")) << gpu.text;
  EXPECT_TRUE(Read(state).image.empty()) << "nothing on show";

  render(good, true);
  EXPECT_EQ(failed().first.text, "image too small") << "an aborted job fails nothing";
  render(good, false);
  std::tie(cpu, gpu) = failed();
  EXPECT_FALSE(cpu.Failed());
  EXPECT_FALSE(gpu.Failed());
  EXPECT_FALSE(Read(state).image.empty());

  {
    std::lock_guard<std::mutex> lock(state.mutex);
    state.stop = true;
  }
  state.wake.notify_all();
  worker.Join();
}

// The window's GPU failing for memory in its passes or its display resolve draws the
// job on the CPU, the GPU's failure marked out of memory for the front end to act on.
TEST_F(PlaybackWorkerTest, APassOrResolveOutOfMemoryIsMarkedInTheGpusFailure) {
  AddGround();
  DetachedPlayback playback(64, 36);
  const RenderJob job = Snapshot(playback.state);
  const struct {
    const char* what;
    cpu::Api api;
    cudaError_t code;
    const char* text;
  } cases[] = {
      {"the passes", cpu::Api::Launch, cudaErrorMemoryAllocation, "render kernel: out of memory"},
      {"the display resolve", cpu::Api::Memcpy, cudaErrorMemoryAllocation, "window download: out of memory"},
      {"the passes, not for memory", cpu::Api::Launch, cudaErrorLaunchFailure,
       "render kernel: unspecified launch failure"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PlaybackPicture picture;
    ASSERT_TRUE(RenderPlaybackJob(playback.state, job, true, 1, &picture));
    ASSERT_TRUE(picture.gpu);
    // A refinement: the passes and the display resolve only.
    cpu::testcontrol::FailCall(c.api, 1, c.code);
    ASSERT_TRUE(RenderPlaybackJob(playback.state, job, false, 1, &picture));
    cpu::testcontrol::ClearFailures();
    EXPECT_FALSE(picture.gpu);
    EXPECT_EQ(picture.gpuError.stage, RenderStage::GpuEngine);
    EXPECT_EQ(picture.gpuError.text, c.text);
    EXPECT_EQ(picture.gpuError.outOfMemory, c.code == cudaErrorMemoryAllocation);
  }
}

// A kernel fault in the window after a final render: the window draws that job on the
// CPU and says why in its title, and its next re-bake resets the device and draws on
// the GPU again, since the final render's frame ended with its render.
TEST_F(PlaybackWorkerTest, AFaultAfterAFinalRenderIsToldAndResetAtTheWindowsNextBake) {
  INode* camera = AddCamera();
  AddGround();  // passes over an empty scene launch nothing
  Bitmap bitmap(16, 8);
  ASSERT_EQ(RenderFrame(&bitmap, camera), 1);
  ASSERT_TRUE(Renderer().lastRender.gpu);
  ASSERT_FALSE(Renderer().gpu->FrameReady()) << "the render ended its frame";

  GlobalRenderSettings().previewMaxSamples = 1;  // no refinement in between
  PlaybackState& state = Open();
  ASSERT_TRUE(TickUntil([&] { return Settled(state); }));
  ASSERT_TRUE(Read(state).gpu);

  cpu::testcontrol::FaultNextLaunch();
  GetCOREInterface()->SetBackGround(0, Point3(0.3f, 0.2f, 0.1f));
  ASSERT_TRUE(TickUntil([&] { return Settled(state) && state.frameCounter == 2; }));
  wtc::Pump();  // the picture's message, which sets the title
  EXPECT_FALSE(Read(state).gpu);
  const std::wstring title = Title(state.hwnd);
  EXPECT_NE(title.find(L" fps - CPU (GPU failed: render kernel: unspecified launch failure)"), std::wstring::npos)
      << std::string(title.begin(), title.end());

  GetCOREInterface()->SetBackGround(0, Point3(0.1f, 0.2f, 0.3f));
  ASSERT_TRUE(TickUntil([&] { return Settled(state) && state.frameCounter == 3; }));
  wtc::Pump();
  const std::wstring after = Title(state.hwnd);
  EXPECT_TRUE(Read(state).gpu) << std::string(after.begin(), after.end());
  EXPECT_EQ(cpu::testcontrol::CallCount(cpu::Api::DeviceReset), 1u);
  EXPECT_EQ(after.find(L"GPU failed"), std::wstring::npos);
}

// The window's picture of a scene whose meshes its extraction lost says so in the
// title, as the final render's prompt does, and stops saying so once they come back.
TEST_F(PlaybackWorkerTest, AMeshExtractionFailureIsToldInTheTitle) {
  AddGround();
  INode* lost = GetCOREInterface()->CreateObjectNode(new OutOfMemoryMesh, L"Plants");
  GlobalRenderSettings().previewMaxSamples = 1;
  PlaybackState& state = Open();
  ASSERT_TRUE(TickUntil([&] { return Settled(state); }));
  wtc::Pump();
  const std::wstring title = Title(state.hwnd);
  EXPECT_NE(title.find(L" - without meshes (mesh extraction: out of memory)"), std::wstring::npos)
      << std::string(title.begin(), title.end());

  GetCOREInterface()->DeleteNode(lost);
  ASSERT_TRUE(TickUntil([&] { return Settled(state) && state.frameCounter == 2; }));
  wtc::Pump();
  const std::wstring after = Title(state.hwnd);
  EXPECT_EQ(after.find(L"without meshes"), std::wstring::npos) << std::string(after.begin(), after.end());
}

// Counts the frame messages the window receives.
std::atomic<int> gFrameMessages{0};
WNDPROC gPlaybackProc = nullptr;
LRESULT CountingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kPlaybackFrameMessage) ++gFrameMessages;
  return CallWindowProcW(gPlaybackProc, hwnd, msg, wParam, lParam);
}

TEST_F(PlaybackWorkerTest, AnAbortedJobPostsNothingAndTheOldPictureStaysUntilTheNewOne) {
  AddGround();
  GlobalRenderSettings().previewMaxSamples = 1;  // no refinement in between
  PlaybackState& state = Open();
  gFrameMessages = 0;
  gPlaybackProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(state.hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CountingProc)));
  ASSERT_TRUE(TickUntil([&] { return Settled(state) && gFrameMessages.load() == 1; }));
  const Shown first = Read(state);
  ASSERT_TRUE(first.gpu);
  gFrameMessages = 0;

  {
    // The device is busy elsewhere: the next re-bake waits in the worker.
    std::unique_lock<std::mutex> device(owgpu::GpuMutex());
    GetCOREInterface()->SetBackGround(0, Point3(0.3f, 0.2f, 0.1f));
    Tick();
    ASSERT_TRUE(TickUntil([&] { return Read(state).busy; }));
    GetCOREInterface()->SetBackGround(0, Point3(0.1f, 0.2f, 0.3f));
    Tick();  // supersedes it
    EXPECT_EQ(state.frameCounter, 3);
    EXPECT_EQ(Read(state).image, first.image) << "the old picture stays";
  }
  ASSERT_TRUE(TickUntil([&] { return Settled(state); }));
  for (int i = 0; i < 3; ++i) Tick();
  EXPECT_EQ(Read(state).frame, 3);
  EXPECT_EQ(gFrameMessages.load(), 1) << "only the job that was not aborted posts";
}

TEST_F(PlaybackWorkerTest, AStaticSceneWithANoiseMapSettlesAndIsRefinedToTheLimit) {
  INode* ground = AddGround();
  Mtl* material = NewPhysical();
  auto* noise = static_cast<Texmap*>(GetCOREInterface()->CreateInstance(TEXMAP_CLASS_ID, NOISE_CLASS_ID));
  ASSERT_NE(noise, nullptr);
  tc::SetParam(material, L"base_color_map", noise);
  ground->SetMtl(material);
  GlobalRenderSettings().previewMaxSamples = 4;
  PlaybackState& state = Open();

  std::vector<int32_t> seen;
  ASSERT_TRUE(TickUntil([&] {
    const Shown s = Read(state);
    if (s.frame > 0 && (seen.empty() || seen.back() != s.samples)) seen.push_back(s.samples);
    return !s.busy && !s.pending && s.samples == 4;
  }));
  EXPECT_EQ(state.frameCounter, 1) << "the corner colours keep the geometry: no re-bake";
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  for (int i = 0; i < 5; ++i) Tick();
  const Shown done = Read(state);
  EXPECT_EQ(done.samples, 4) << "nothing past the limit";
  EXPECT_FALSE(done.pending);
  EXPECT_TRUE(done.gpu);
  EXPECT_EQ(done.frame, 1);
}

}  // namespace
}  // namespace whtest
