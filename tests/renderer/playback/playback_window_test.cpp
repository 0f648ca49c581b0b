// The playback window's life: opening at the render output's size, raising, failed
// creation, the title, painting, closing during a bake and at host shutdown, and
// the worker rendering while the user-interface thread ticks, paints and closes.
#include "tests/renderer/playback/playback_fixture.h"

#include "common/fork_join_test_control.h"
#include "renderer/playback/playback_failures.h"

namespace whtest {
namespace {

using PlaybackWindowTest = PlaybackTest;

SIZE ClientSize(HWND hwnd) {
  RECT r;
  GetClientRect(hwnd, &r);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

HWND PlaybackWindow() { return FindWindowW(kPlaybackClassName, nullptr); }

TEST_F(PlaybackWindowTest, OpensAtTheRenderOutputSizeUpToNineHundredSixtyWide) {
  const struct {
    int width, height;  // the render output; 0 without the host interface
    LONG clientWidth, clientHeight;
  } cases[] = {{1920, 1080, 960, 540}, {640, 480, 640, 480}, {1280, 400, 960, 300}, {0, 0, 960, 540}};
  for (const auto& c : cases) {
    if (c.width > 0) GetCOREInterface()->SetRendSize(c.width, c.height);
    tc::SetCoreInterfacePresent(c.width > 0);
    PlaybackState& state = Open();
    tc::SetCoreInterfacePresent(true);
    const SIZE client = ClientSize(state.hwnd);
    EXPECT_EQ(client.cx, c.clientWidth) << c.width << " x " << c.height;
    EXPECT_EQ(client.cy, c.clientHeight) << c.width << " x " << c.height;
    EXPECT_EQ(PlaybackWindow(), state.hwnd);
    EXPECT_TRUE(IsWindowVisible(state.hwnd));
    EXPECT_EQ(Title(state.hwnd), L"OstluneWildhold Render - playback");
    if (c.width > 0) {
      EXPECT_EQ(GetParent(state.hwnd), GetCOREInterface()->GetMAXHWnd()) << "owned by the host";
    }
    ClosePlaybackOnShutdown();
    EXPECT_EQ(ActivePlayback(), nullptr);
    EXPECT_EQ(PlaybackWindow(), nullptr);
  }
}

TEST_F(PlaybackWindowTest, ASecondOpeningRaisesTheWindowAndAFailedOneLeavesNothing) {
  PlaybackState& state = Open();
  ShowWindow(state.hwnd, SW_HIDE);
  SetForegroundWindow(GetCOREInterface()->GetMAXHWnd());
  OpenPlaybackWindow();
  EXPECT_EQ(ActivePlayback(), &state);
  EXPECT_TRUE(IsWindowVisible(state.hwnd));
  EXPECT_EQ(GetForegroundWindow(), state.hwnd);
  ClosePlaybackOnShutdown();

  wtc::FailWindowCreations(1);
  OpenPlaybackWindow();
  EXPECT_EQ(ActivePlayback(), nullptr);
  EXPECT_EQ(PlaybackWindow(), nullptr);

  wh::testcontrol::SetFailThreadStarts(true);
  OpenPlaybackWindow();
  wh::testcontrol::SetFailThreadStarts(false);
  EXPECT_EQ(ActivePlayback(), nullptr) << "a window without its worker goes";
  EXPECT_EQ(PlaybackWindow(), nullptr);

  ASSERT_NE(&Open(), nullptr);
  EXPECT_NE(PlaybackWindow(), nullptr);
}

TEST_F(PlaybackWindowTest, TheTitleShowsTheVersionOrTheStatistics) {
  DetachedPlayback playback(64, 36);
  PlaybackState& state = playback.state;
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    state.width = 320;
    state.height = 180;
    state.samples = 12;
    state.ms = 45.25;
    state.bakeMs = 1234.4;
    state.fps = 2.345;
    state.gpuShown = true;
    state.engineName = "CPU backend device";
  }
  UpdatePlaybackTitle(state);
  EXPECT_EQ(Title(state.hwnd),
            L"OstluneWildhold Render 0.2.0 - 320x180 - 12 spp - 45.2 ms (bake 1234 ms) - 2.3 fps - CPU backend device");
  state.follow = false;
  state.gpuShown = false;
  UpdatePlaybackTitle(state);
  EXPECT_EQ(Title(state.hwnd),
            L"OstluneWildhold Render 0.2.0 - 320x180 - 12 spp - 45.2 ms (bake 1234 ms) - 2.3 fps - CPU  [paused]");
  state.gpuError = StageError{RenderStage::GpuEngine, false, "device fault: unspecified launch failure"};
  UpdatePlaybackTitle(state);
  EXPECT_EQ(Title(state.hwnd), L"OstluneWildhold Render 0.2.0 - 320x180 - 12 spp - 45.2 ms (bake 1234 ms) - 2.3 fps - "
                               L"CPU (GPU failed: device fault: unspecified launch failure)  [paused]");
  state.meshError = StageError{RenderStage::MeshExtraction, true, "mesh extraction: out of memory"};
  UpdatePlaybackTitle(state);
  EXPECT_EQ(Title(state.hwnd), L"OstluneWildhold Render 0.2.0 - 320x180 - 12 spp - 45.2 ms (bake 1234 ms) - 2.3 fps - "
                               L"CPU (GPU failed: device fault: unspecified launch failure) - without meshes (mesh "
                               L"extraction: out of memory)  [paused]");
  GlobalRenderSettings().showStats = 0;
  UpdatePlaybackTitle(state);
  EXPECT_EQ(Title(state.hwnd), L"OstluneWildhold Render 0.2.0 - playback");
}

// The host side, which cannot reach the renderer's code, asks the window for the
// failures of the picture on show: the mesh failure as the last re-bake left it, the
// GPU's only while the CPU engine's picture is on show; and for a last job that gave
// no picture, the CPU engine's failure with the GPU's of that job. Any other window,
// or one closed, answers nothing and leaves the record as it was.
TEST_F(PlaybackWindowTest, TheWindowTellsTheFailuresOfThePictureOnShow) {
  const StageError meshOom{RenderStage::MeshExtraction, true, "mesh extraction: out of memory"};
  const StageError gpuFault{RenderStage::GpuEngine, false, "device fault: unspecified launch failure"};
  const StageError gridOom{RenderStage::GpuEngine, true, "grid allocation: out of memory"};
  const StageError cpuOom{RenderStage::CpuEngine, true, "out of memory"};
  const StageError none;
  PlaybackState& state = Open();  // no tick runs, so the worker stays idle and the state as set
  const struct {
    const char* what;
    StageError mesh, gpu;
    bool gpuShown;
    StageError failedCpu, failedGpu;
    StageError toldMesh, toldGpu, toldCpu;
  } cases[] = {
      {"nothing failed", none, none, true, none, none, none, none, none},
      {"both failed, the CPU's picture on show", meshOom, gpuFault, false, none, none, meshOom, gpuFault, none},
      {"the GPU's picture on show again", meshOom, gpuFault, true, none, none, meshOom, none, none},
      {"the last job gave no picture", none, none, true, cpuOom, gridOom, none, gridOom, cpuOom},
      {"nor after the CPU's picture", none, gpuFault, false, cpuOom, gridOom, none, gridOom, cpuOom},
      {"nor on the CPU engine alone", none, gpuFault, false, cpuOom, none, none, none, cpuOom},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    state.meshError = c.mesh;
    {
      std::lock_guard<std::mutex> lock(state.mutex);
      state.gpuError = c.gpu;
      state.gpuShown = c.gpuShown;
      state.failedCpu = c.failedCpu;
      state.failedGpu = c.failedGpu;
    }
    PlaybackFailures told;
    ASSERT_TRUE(ReadPlaybackFailures(PlaybackWindow(), told));
    for (const auto& [got, expected] : {std::pair(&told.mesh, &c.toldMesh), std::pair(&told.gpu, &c.toldGpu),
                                        std::pair(&told.cpu, &c.toldCpu)}) {
      EXPECT_EQ(got->stage, expected->stage);
      EXPECT_EQ(got->outOfMemory, expected->outOfMemory);
      EXPECT_EQ(got->text, expected->text);
    }
  }

  const HWND playback = state.hwnd;
  PlaybackFailures untouched;
  untouched.mesh = meshOom;
  for (const HWND other : {GetCOREInterface()->GetMAXHWnd(), HWND{}}) {
    EXPECT_FALSE(ReadPlaybackFailures(other, untouched));
    EXPECT_EQ(untouched.mesh.text, meshOom.text);
  }
  ClosePlaybackOnShutdown();
  EXPECT_FALSE(ReadPlaybackFailures(playback, untouched)) << "closed";
  EXPECT_EQ(untouched.mesh.text, meshOom.text);
}

// What the window's client area shows, read from one picture of the window.
class ClientView {
public:
  explicit ClientView(HWND hwnd) : picture_(wtc::WindowPicture(hwnd)) {
    RECT window;
    GetWindowRect(hwnd, &window);
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    dx_ = origin.x - window.left;
    dy_ = origin.y - window.top;
  }
  COLORREF At(int x, int y) const { return picture_.At(x + dx_, y + dy_); }
  const wtc::Picture& Picture() const { return picture_; }

private:
  wtc::Picture picture_;
  int dx_ = 0, dy_ = 0;
};

TEST_F(PlaybackWindowTest, PaintsTheWaitingTextThenThePictureWithTheSkyBehindATransparentBackground) {
  GlobalRenderSettings().background = 0;  // transparent
  GetCOREInterface()->SetRendSize(320, 180);
  PlaybackState& state = Open();
  wtc::Pump();
  const ClientView waiting(state.hwnd);
  // Grey text on black, centred: the top and bottom bands stay black.
  int text[3] = {0, 0, 0}, other = 0;
  for (int y = 0; y < 180; ++y)
    for (int x = 0; x < 320; ++x) {
      const COLORREF c = waiting.At(x, y);
      if (c == RGB(200, 200, 200)) ++text[y < 40 ? 0 : (y < 140 ? 1 : 2)];
      else if (c != RGB(0, 0, 0)) ++other;
    }
  EXPECT_EQ(text[0], 0);
  EXPECT_GT(text[1], 0);
  EXPECT_EQ(text[2], 0);
  EXPECT_EQ(other, 0);

  ASSERT_TRUE(TickUntil([&] { return Settled(state); }));
  wtc::Pump();
  const Shown shown = Read(state);
  ASSERT_EQ(shown.width, 160);  // the client at the default scale of 0.5
  ASSERT_EQ(shown.height, 90);
  const ClientView frame(state.hwnd);
  // Each client pixel shows the picture's pixel under it, two by two.
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{319, 0}, std::pair{100, 45}, std::pair{319, 179}}) {
    const uint8_t* p = &shown.image[(static_cast<size_t>(y / 2) * 160 + static_cast<size_t>(x / 2)) * 4];
    EXPECT_EQ(frame.At(x, y), RGB(p[2], p[1], p[0])) << x << ", " << y;
  }
  // The sky gradient: the top differs from the horizon, and nothing is black.
  EXPECT_NE(frame.At(160, 0), frame.At(160, 179));
  for (int y = 0; y < 180; y += 9) EXPECT_NE(frame.At(160, y), RGB(0, 0, 0)) << y;
}

TEST_F(PlaybackWindowTest, ClosingDuringABakeAbortsJoinsAndFreesTheWindowsDeviceMemory) {
  SiblingCloud cloud;
  cloud.Add();
  LookAt(Point3(0.0f, -3000.0f, 10.0f), Point3(0.0f, 0.0f, 1200.0f));
  PlaybackState& state = Open();
  HWND hwnd = state.hwnd;
  Tick();
  ASSERT_TRUE(TickUntil([&] { return Read(state).busy; }));
  Key(hwnd, VK_ESCAPE);
  EXPECT_EQ(ActivePlayback(), nullptr);
  EXPECT_FALSE(IsWindow(hwnd));
  owgpu::testcontrol::Reset();  // the shared grid cache's entries
  EXPECT_EQ(cpu::testcontrol::LiveAllocations(), 0u);
  EXPECT_EQ(cpu::testcontrol::LiveArrays(), 0u);
  EXPECT_EQ(cpu::testcontrol::LiveTextures(), 0u);
}

TEST_F(PlaybackWindowTest, TheHostsShutdownClosesItThroughOneRegistration) {
  auto registrations = [] {
    int n = 0;
    for (const auto& r : tc::Notifications()) n += r.code == NOTIFY_SYSTEM_SHUTDOWN ? 1 : 0;
    return n;
  };
  Open();
  ClosePlaybackOnShutdown();
  Open();
  EXPECT_EQ(registrations(), 1);
  BroadcastNotification(NOTIFY_SYSTEM_SHUTDOWN);
  EXPECT_EQ(ActivePlayback(), nullptr);
  EXPECT_EQ(PlaybackWindow(), nullptr);
  BroadcastNotification(NOTIFY_SYSTEM_SHUTDOWN);  // no window: nothing to do
}

// Under the thread sanitizer: the worker renders passes, refinements and aborted
// re-bakes while this thread ticks, paints, edits, resizes and finally closes.
TEST_F(PlaybackWindowTest, TheWorkerRendersWhileTheWindowTicksPaintsAndCloses) {
  AddGround();
  GlobalRenderSettings().previewMaxSamples = 8;
  PlaybackState& state = Open();
  HWND hwnd = state.hwnd;
  for (int i = 0; i < 120; ++i) {
    Tick();
    if (i % 10 == 3) GetCOREInterface()->SetBackGround(0, Point3(0.01f * static_cast<float>(i), 0.2f, 0.3f));
    if (i % 25 == 7) Key(hwnd, i % 2 ? VK_ADD : VK_SUBTRACT);
    if (i == 60) SetWindowPos(hwnd, nullptr, 0, 0, 200, 120, SWP_NOMOVE | SWP_NOZORDER);
    if (i % 7 == 0) UpdatePlaybackTitle(state);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  GetCOREInterface()->SetBackGround(0, Point3(0.9f, 0.2f, 0.3f));
  Tick();  // a re-bake the close interrupts
  EXPECT_GT(state.frameCounter, 10);
  DestroyWindow(hwnd);
  EXPECT_EQ(ActivePlayback(), nullptr);
}

}  // namespace
}  // namespace whtest
