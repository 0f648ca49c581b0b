// The playback window's tick and keys: what is handed to the worker when the scene
// changes and when it does not, and the keys that re-bake, pause, switch GI and
// size the window.
#include "tests/renderer/playback/playback_fixture.h"

#include "renderer/playback/playback_snapshot.h"

namespace whtest {
namespace {

using PlaybackTickTest = PlaybackTest;

// The state as the worker leaves it after showing the GPU picture of the last
// re-bake with one sample: refinable.
void ShowRefinable(PlaybackState& state) {
  // Sets, under the mutex as the worker does, every condition a refinement checks: nothing
  // pending, the worker idle, the last hand-over's frame on show, one sample and a GPU picture.
  std::lock_guard<std::mutex> lock(state.mutex);
  state.pending = false;
  state.busy = false;
  state.frame = state.frameCounter;
  state.samples = 1;
  state.gpuShown = true;
}

TEST_F(PlaybackTickTest, AChangedSceneHandsOverAReBakeThatAbortsTheRunningJob) {
  GlobalRenderSettings().previewAA = 3;
  DetachedPlayback playback(64, 36);
  PlaybackState& state = playback.state;
  // A fresh state has no last signature, so the first tick snapshots the scene and hands over
  // frame 1 as a re-bake with previewAA's 3 samples, setting abort.
  PlaybackTick(state);
  EXPECT_EQ(state.frameCounter, 1);
  EXPECT_NE(state.lastSignature, 0u);
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    EXPECT_TRUE(state.pending);
    EXPECT_EQ(state.pendingRebake, 1);
    EXPECT_EQ(state.pendingFrame, 1);
    EXPECT_EQ(state.pendingSamples, 3);
    EXPECT_EQ(state.pendingJob.width, 64);
    // The scene time is 0 here, so the signature at time 0 matches.
    EXPECT_EQ(PlaybackSignature(state.pendingJob, 0), state.lastSignature);
    EXPECT_TRUE(state.abort.load());
  }
  EXPECT_EQ(PlaybackSignature(state.lastJob, 0), state.lastSignature) << "kept for refinement";

  // The next change supersedes the job not yet taken.
  GetCOREInterface()->SetBackGround(0, Point3(0.3f, 0.2f, 0.1f));
  // Cleared so that the check below shows the second hand-over sets abort again.
  state.abort.store(false);
  PlaybackTick(state);
  EXPECT_EQ(state.frameCounter, 2);
  std::lock_guard<std::mutex> lock(state.mutex);
  // The pending job is replaced in place, since the worker never took the first.
  EXPECT_EQ(state.pendingFrame, 2);
  EXPECT_EQ(state.pendingJob.background[0], 0.3f);
  EXPECT_TRUE(state.abort.load());
}

TEST_F(PlaybackTickTest, AnUnchangedSceneIsRefinedOnlyWhenEveryConditionHolds) {
  DetachedPlayback playback(64, 36);
  PlaybackState& state = playback.state;
  // Ticks the refinable state with one condition broken: nothing is handed over.
  auto expectRefused = [&](const char* refused, const std::function<void()>& breakIt) {
    ShowRefinable(state);
    const int32_t frames = state.frameCounter;
    {
      std::lock_guard<std::mutex> lock(state.mutex);
      breakIt();
      // Only a hand-over rewrites pendingRebake, so a 7 that survives the tick proves nothing was
      // handed over.
      state.pendingRebake = 7;  // a marker no hand-over leaves
    }
    PlaybackTick(state);
    std::lock_guard<std::mutex> lock(state.mutex);
    EXPECT_EQ(state.pendingRebake, 7) << refused;
    EXPECT_EQ(state.frameCounter, frames) << refused;
  };
  // The settings record is in the signature: switching refinement re-bakes first.
  GlobalRenderSettings().progressive = 0;
  PlaybackTick(state);
  expectRefused("progressive off", [] {});
  // Switching back is another settings change: a re-bake to frame 2.
  GlobalRenderSettings().progressive = 1;
  PlaybackTick(state);
  ASSERT_EQ(state.frameCounter, 2);
  expectRefused("an older frame on show", [&] { state.frame = state.frameCounter - 1; });
  expectRefused("the worker busy", [&] { state.busy = true; });
  expectRefused("a job pending", [&] { state.pending = true; });
  // The fixture's previewMaxSamples is 4.
  expectRefused("samples at the limit", [&] { state.samples = GlobalRenderSettings().previewMaxSamples; });
  expectRefused("a CPU picture on show", [&] { state.gpuShown = false; });

  const uint64_t signature = state.lastSignature;
  ShowRefinable(state);
  // Cleared so the check below shows a refinement leaves abort unset.
  state.abort.store(false);
  PlaybackTick(state);
  std::lock_guard<std::mutex> lock(state.mutex);
  EXPECT_TRUE(state.pending);
  EXPECT_EQ(state.pendingRebake, 0);
  EXPECT_EQ(state.pendingFrame, 2);
  EXPECT_EQ(state.pendingSamples, 1) << "previewAA 1";
  // A refinement reuses the kept job of the last re-bake and keeps its frame number.
  EXPECT_EQ(PlaybackSignature(state.pendingJob, 0), signature) << "the last re-bake's job";
  EXPECT_FALSE(state.abort.load()) << "a refinement aborts nothing";
  EXPECT_EQ(state.frameCounter, 2);
}

TEST_F(PlaybackTickTest, RefreshResizeAndResolutionKeysReBake) {
  PlaybackState& state = Open();
  HWND hwnd = state.hwnd;
  // The first tick hands over frame 1; the second finds the same signature and hands over nothing.
  Tick();
  EXPECT_EQ(state.frameCounter, 1);
  Tick();
  EXPECT_EQ(state.frameCounter, 1) << "nothing changed";

  // R re-bakes an unchanged scene.
  Key(hwnd, 'R');
  Tick();
  EXPECT_EQ(state.frameCounter, 2);

  // A new client size changes the job's width and height, and so its signature.
  SetWindowPos(hwnd, nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER);
  Tick();
  EXPECT_EQ(state.frameCounter, 3) << "a new size";

  // The keys step previewScale by 0.1 within 0.1 to 1.0: 0.95 + 0.1 stops at 1.0 and 0.15 - 0.1 at
  // 0.1, and at either limit the scale stays.
  const struct {
    int key;
    float from, to;
  } keys[] = {{VK_OEM_PLUS, 0.5f, 0.6f},   {VK_ADD, 0.95f, 1.0f},       {VK_ADD, 1.0f, 1.0f},
              {VK_OEM_MINUS, 0.5f, 0.4f}, {VK_SUBTRACT, 0.15f, 0.1f}, {VK_SUBTRACT, 0.1f, 0.1f}};
  for (const auto& k : keys) {
    GlobalRenderSettings().previewScale = k.from;
    Tick();  // the preview size the scale gives, before the key
    const int32_t before = state.frameCounter;
    Key(hwnd, k.key);
    EXPECT_FLOAT_EQ(GlobalRenderSettings().previewScale, k.to) << k.key << " from " << k.from;
    // Each key clears the last signature, so the next tick re-bakes even at a limit, where the
    // preview size is unchanged.
    EXPECT_EQ(state.lastSignature, 0u);
    Tick();
    EXPECT_EQ(state.frameCounter, before + 1) << "also at the limits, where the size stays";
  }
}

TEST_F(PlaybackTickTest, FPausesGFlipsGiAndMMatchesTheRenderSizeWithinTheScreen) {
  PlaybackState& state = Open();
  HWND hwnd = state.hwnd;
  Tick();
  ASSERT_EQ(state.frameCounter, 1);

  // F toggles following the scene, and the title gains "  [paused]".
  Key(hwnd, 'F');
  EXPECT_FALSE(state.follow);
  const std::wstring paused = Title(hwnd);
  EXPECT_EQ(paused.substr(paused.size() - 10), L"  [paused]");
  // While paused, neither R nor a scene edit leads to a hand-over.
  Key(hwnd, 'R');
  GetCOREInterface()->SetBackGround(0, Point3(0.3f, 0.2f, 0.1f));
  Tick();
  Tick();
  EXPECT_EQ(state.frameCounter, 1) << "no snapshots while paused";
  Key(hwnd, 'F');
  EXPECT_TRUE(state.follow);
  EXPECT_EQ(Title(hwnd).find(L"[paused]"), std::wstring::npos);
  Tick();
  // Resuming hands over the edit made during the pause.
  EXPECT_EQ(state.frameCounter, 2);

  GlobalRenderSettings().gi = 1;
  // G flips gi between 0 and 1.
  Key(hwnd, 'G');
  EXPECT_EQ(GlobalRenderSettings().gi, 0);
  Key(hwnd, 'G');
  EXPECT_EQ(GlobalRenderSettings().gi, 1);

  // Fitting 1920 x 1080 into 1240 x 640 keeps the height at 640 and gives a width of 1920 * 640 /
  // 1080 = 1137.8, which rounds to 1138; the window keeps its position.
  wtc::SetScreenSize(1280, 720);
  GetCOREInterface()->SetRendSize(1920, 1080);
  RECT before;
  GetWindowRect(hwnd, &before);
  Key(hwnd, 'M');
  RECT client, after;
  GetClientRect(hwnd, &client);
  GetWindowRect(hwnd, &after);
  EXPECT_EQ(client.right, 1138) << "1920 x 1080 into 1240 x 640";
  EXPECT_EQ(client.bottom, 640);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  // A render size of 320 x 200 fits within the screen, so it is taken unchanged.
  GetCOREInterface()->SetRendSize(320, 200);
  Key(hwnd, 'M');
  GetClientRect(hwnd, &client);
  EXPECT_EQ(client.right, 320) << "a size that fits stays";
  EXPECT_EQ(client.bottom, 200);
}

}  // namespace
}  // namespace whtest
