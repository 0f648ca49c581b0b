// The fixture of the playback window's tests: Render's fresh host, device, caches
// and settings, a small render output so previews stay 64 x 36, the active viewport
// looking at the scene, and ways to drive the window as the host's message loop
// does. Every test closes the window before the host forgets its windows.
#pragma once

#include "platform/host/viewport/viewport_test_control.h"
#include "platform/win/win_test_control.h"
#include "renderer/playback/playback_state.h"
#include "renderer/playback/playback_test_control.h"
#include "renderer/playback/playback_window.h"
#include "tests/renderer/render/render_fixture.h"

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace whtest {

namespace wtc = simwin::testcontrol;

class PlaybackTest : public RenderTest {
protected:
  void SetUp() override {
    RenderTest::SetUp();
    owplayback::testcontrol::ForgetShutdownRegistration();
    GetCOREInterface()->SetRendSize(64, 36);
    RenderSettings& s = GlobalRenderSettings();
    s.previewMaxSamples = 4;
    LookAt(Point3(0.0f, -60.0f, 12.0f), Point3(0.0f, 0.0f, 0.0f));
  }
  void TearDown() override {
    ClosePlaybackOnShutdown();
    RenderTest::TearDown();
  }

  // The active viewport: a perspective view from eye towards target.
  static void LookAt(const Point3& eye, const Point3& target, float fov = 0.9f, bool perspective = true,
                     float orthoWidth = 100.0f) {
    ViewCamera camera;
    camera.perspective = perspective;
    camera.viewTm = LookAtViewTm(eye, target);
    camera.fov = fov;
    camera.orthoWidth = orthoWidth;
    tc::SetViewCamera(GetCOREInterface()->GetActiveViewExp(), camera);
  }

  static PlaybackState& Open() {
    OpenPlaybackWindow();
    PlaybackState* state = ActivePlayback();
    EXPECT_NE(state, nullptr);
    return *state;
  }

  // One timer period on the virtual clock (the window's tick), then the pump.
  static void Tick() {
    wtc::AdvanceTime(kPlaybackTimerMs);
    wtc::Pump();
  }

  // Ticks while the worker renders until done() holds; false after `seconds` of
  // wall time (a guard against a hang, not a measure).
  static bool TickUntil(const std::function<bool()>& done, double seconds = 300.0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      Tick();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  // What the window shows, read under its mutex.
  struct Shown {
    int32_t width = 0, height = 0, samples = 0, frame = 0;
    bool gpu = false, busy = false, pending = false;
    double bakeMs = 0.0;
    std::string engine;
    std::vector<uint8_t> image;
  };
  static Shown Read(PlaybackState& state) {
    std::lock_guard<std::mutex> lock(state.mutex);
    return Shown{state.width, state.height, state.samples, state.frame,       state.gpuShown,
                 state.busy,  state.pending, state.bakeMs, state.engineName, state.image};
  }
  // Idle with the picture of the last hand-over on show.
  static bool Settled(PlaybackState& state) {
    const Shown s = Read(state);
    return !s.busy && !s.pending && s.frame == state.frameCounter && s.frame > 0;
  }

  static std::wstring Title(HWND hwnd) {
    wchar_t text[512];
    GetWindowTextW(hwnd, text, 512);
    return text;
  }

  static void Key(HWND hwnd, int key) { SendMessageW(hwnd, WM_KEYDOWN, static_cast<WPARAM>(key), 0); }
};

// A state with a window of its own and no worker, for driving the tick and the
// worker's steps directly on the test's thread.
class DetachedPlayback {
public:
  DetachedPlayback(int clientWidth, int clientHeight) {
    state.hwnd = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, clientWidth, clientHeight, nullptr, nullptr,
                                 nullptr, nullptr);
  }
  ~DetachedPlayback() { DestroyWindow(state.hwnd); }
  DetachedPlayback(const DetachedPlayback&) = delete;
  DetachedPlayback& operator=(const DetachedPlayback&) = delete;

  PlaybackState state;
};

}  // namespace whtest
