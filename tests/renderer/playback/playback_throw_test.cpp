// A playback job that throws is a failed one: this program fails one chosen
// allocation of the calling thread through operator new, inside the GPU path of a
// job, which then falls back to the CPU engine as a failed Begin does.
#include "tests/renderer/playback/playback_fixture.h"

#include "renderer/playback/playback_snapshot.h"
#include "renderer/playback/playback_worker.h"

#include <cstdlib>
#include <cstdio>
#include "engines/gpu/gpu_device.h"
#include <new>

namespace {

// Allocations of this thread left before the one that fails; 0: none fails.
thread_local long tFailIn = 0;

}  // namespace

void* operator new(std::size_t n) {
  if (tFailIn > 0 && --tFailIn == 0) throw std::bad_alloc();
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}

[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace whtest {
namespace {

using PlaybackThrowTest = PlaybackTest;

TEST_F(PlaybackThrowTest, AJobThatThrowsOnTheGpuPathFallsBackToTheCpu) {
  AddGround();
  DetachedPlayback playback(64, 36);
  RenderJob job;
  uint64_t signature = 0;
  ASSERT_TRUE(SnapshotPlaybackJob(playback.state, &job, &signature));

  PlaybackPicture picture;
  tFailIn = 1;  // the job's first allocation: making the window's GPU renderer
  const bool shown = RenderPlaybackJob(playback.state, job, true, 1, &picture);
  tFailIn = 0;
  ASSERT_TRUE(shown);
  EXPECT_FALSE(picture.gpu);
  EXPECT_EQ(picture.bakeMs, 0.0);
  EXPECT_EQ(picture.image.size(), 64u * 36u * 4u);

  // Any allocation of the GPU path: the job still ends with a picture.
  for (long n = 2; n < 40; ++n) {
    tFailIn = n;
    PlaybackPicture again;
    const bool ok = RenderPlaybackJob(playback.state, job, true, 1, &again);
    const bool failed = tFailIn == 0;
    tFailIn = 0;
    std::printf("n %ld ok %d gpu %d\n", n, ok, again.gpu);
    if (!failed) break;  // the job ran out of allocations to fail
    EXPECT_TRUE(ok) << "allocation " << n;
    EXPECT_EQ(again.image.size(), 64u * 36u * 4u) << "allocation " << n;
  }
  {
    std::printf("query %d ctx %p\n", owgpu::QueryGpuDevice(nullptr, 0), (void*)(playback.state.gpu ? playback.state.gpu->Context() : nullptr));
    owgpu::GpuRenderer g; std::vector<CloudLayer> layers; FrameParams params; BuildFrameParams(&params, job); std::string e;
    std::printf("begin %d %s\n", g.Begin(layers, params, job.settings, &e, nullptr), e.c_str());
    if (playback.state.gpu) { std::printf("begin2 %d %s\n", playback.state.gpu->Begin(layers, params, job.settings, &e, nullptr), e.c_str()); }
  }
  // The GPU is tried again with the next job.
  ASSERT_TRUE(RenderPlaybackJob(playback.state, job, true, 1, &picture));
  EXPECT_TRUE(picture.gpu);
}

}  // namespace
}  // namespace whtest
