// A playback job that throws is a failed one: this program fails one chosen
// allocation of the calling thread through operator new (the throwing form and the
// one that answers null), inside the GPU path of a job, which then falls back to the
// CPU engine as a failed Begin does.
#include "tests/renderer/playback/playback_fixture.h"

#include "renderer/playback/playback_snapshot.h"
#include "renderer/playback/playback_worker.h"

#include <cstdlib>
#include <new>

namespace {

// Allocations of this thread left before the one that fails; 0: none fails.
thread_local long tFailIn = 0;

}  // namespace

void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  if (tFailIn > 0 && --tFailIn == 0) return nullptr;
  return std::malloc(n ? n : 1);
}

void* operator new(std::size_t n) {
  if (void* p = operator new(n, std::nothrow)) return p;
  throw std::bad_alloc();
}

[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace whtest {
namespace {

using PlaybackThrowTest = PlaybackTest;

constexpr std::size_t kPictureBytes = 64u * 36u * 4u;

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
  EXPECT_EQ(picture.image.size(), kPictureBytes);

  // Every allocation of a cold GPU path in turn (the window's renderer made anew,
  // Begin uploading the meshes and baking): the job still ends with a picture, and
  // the next job is drawn on the GPU again. An allocation that fails inside a launch
  // is a kernel that crashed on the device, whose error sticks until the device is
  // reset: the job falls back to the CPU, and the test resets the device.
  bool ranOut = false;
  long crashes = 0;
  for (long n = 2; n < 20000 && !ranOut; ++n) {
    playback.state.gpu.reset();
    tFailIn = n;
    PlaybackPicture failed;
    const bool ok = RenderPlaybackJob(playback.state, job, true, 1, &failed);
    ranOut = tFailIn != 0;  // the job made fewer allocations than n
    tFailIn = 0;
    ASSERT_TRUE(ok) << "allocation " << n;
    EXPECT_EQ(failed.image.size(), kPictureBytes) << "allocation " << n;
    cudaGetLastError();  // leaves only a sticky error to peek at
    if (cudaPeekAtLastError() != cudaSuccess) {
      ++crashes;
      EXPECT_FALSE(failed.gpu) << "allocation " << n;
      playback.state.gpu.reset();
      cpu::testcontrol::Reset();
      continue;
    }
    PlaybackPicture next;
    ASSERT_TRUE(RenderPlaybackJob(playback.state, job, true, 1, &next)) << "allocation " << n;
    EXPECT_TRUE(next.gpu) << "allocation " << n;
  }
  EXPECT_TRUE(ranOut);
}

}  // namespace
}  // namespace whtest
