#include "apps/host_playback.h"

#include "common/wide_format.h"
#include "renderer/playback/playback_failures.h"
#include "renderer/playback/playback_window_size.h"
#include "platform/host/core/interface.h"
#include "platform/host/script/script_test_control.h"
#include "platform/host/script/script_values.h"
#include "platform/host/viewport/viewport_test_control.h"
#include "platform/win/win_test_control.h"
#include "platform/win/win_window.h"

#include <chrono>
#include <cstdio>
#include <new>
#include <string_view>
#include <thread>

namespace wh::app {
namespace {

using Clock = std::chrono::steady_clock;
namespace htc = simhost::testcontrol;
namespace wtc = simwin::testcontrol;

constexpr const wchar_t* kPlaybackClass = L"OstluneWildholdRenderPlayback";
// The window's timer period: the virtual clock moves on by it, and so does the wall
// clock, so that the window ticks as often as it would beside a real host.
constexpr DWORD kTickMs = 15;
// How the title names the CPU engine when it drew in place of a failing GPU.
constexpr std::string_view kCpuInsteadOfGpu = "CPU (GPU failed: ";
// How the title names meshes the picture lacks.
constexpr std::string_view kWithoutMeshes = " - without meshes (";

// What a statistics title says after " fps - ", "  [paused]" aside.
std::string TitleTail(const std::string& title) {
  const size_t fps = title.find(" fps - ");
  if (fps == std::string::npos) return std::string();
  std::string tail = title.substr(fps + 7);
  const std::string paused = "  [paused]";
  if (tail.size() >= paused.size() && tail.compare(tail.size() - paused.size(), paused.size(), paused) == 0)
    tail.resize(tail.size() - paused.size());
  return tail;
}

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Calls one of the renderer's script functions; false with the engine's error.
bool CallScript(const wchar_t* fn, std::vector<Value*> args, std::string& error) {
  std::string scriptError;
  Value* answer = htc::CallPrimitive(fn, std::move(args), &scriptError);
  htc::CollectValues();
  if (!answer) error = "playback: " + Narrow(fn) + ": " + scriptError;
  return answer != nullptr;
}

std::string WindowTitle(HWND hwnd) {
  wchar_t text[512] = {};
  GetWindowTextW(hwnd, text, 512);
  return Narrow(text);
}

// The client area as the screen shows it.
void ReadClientArea(HWND hwnd, HostPlaybackRun& run) {
  const wtc::Picture picture = wtc::WindowPicture(hwnd);
  RECT window, client;
  GetWindowRect(hwnd, &window);
  GetClientRect(hwnd, &client);
  POINT origin{0, 0};
  ClientToScreen(hwnd, &origin);
  run.width = client.right - client.left;
  run.height = client.bottom - client.top;
  run.rgba.assign(static_cast<size_t>(run.width) * static_cast<size_t>(run.height) * 4, 0);
  for (int y = 0; y < run.height; ++y)
    for (int x = 0; x < run.width; ++x) {
      const COLORREF c = picture.At(x + origin.x - window.left, y + origin.y - window.top);
      uint8_t* p = &run.rgba[(static_cast<size_t>(y) * static_cast<size_t>(run.width) + static_cast<size_t>(x)) * 4];
      p[0] = GetRValue(c);
      p[1] = GetGValue(c);
      p[2] = GetBValue(c);
      p[3] = 255;
    }
}

// The window is closed before the session unloads the renderer, whose code runs it.
class WindowCloser {
public:
  explicit WindowCloser(HWND hwnd) : hwnd_(hwnd) {}
  ~WindowCloser() {
    if (IsWindow(hwnd_)) DestroyWindow(hwnd_);
  }
  WindowCloser(const WindowCloser&) = delete;
  WindowCloser& operator=(const WindowCloser&) = delete;

private:
  HWND hwnd_;
};

}  // namespace

FrameWeight WindowFrame(const RenderOptions& scene) {
  const SIZE client = PlaybackOpeningClient(scene.width, scene.height);
  return FrameWeight{static_cast<int>(client.cx), static_cast<int>(client.cy), kPlaybackPixelBytes, "playback window",
                     "its pictures"};
}

bool PlayOnScene(const PlaybackOptions& options, const RenderScene& scene, HostPlaybackRun& run, std::string& error,
                 ProgressLine* progress) {
  run.grow.step = RunStep::Playback;
  Interface& ip = *GetCOREInterface();
  // The render setup's output size sizes the window; the render camera is the view.
  ip.SetRendSize(options.scene.width, options.scene.height);
  ip.SetTime(scene.t, FALSE);
  htc::LookThroughCamera(ip.GetActiveViewExp(), scene.camera, scene.t);
  if (!CallScript(L"whdSet", {new String(L"previewMaxSamples"), new Integer(options.maxSamples)}, error) ||
      !CallScript(L"whdPlayback", {}, error))
    return false;
  const HWND hwnd = FindWindowW(kPlaybackClass, nullptr);
  if (!hwnd) {
    error = "playback: whdPlayback opened no window";
    return false;
  }
  WindowCloser closer(hwnd);

  ProgressStage stage(progress, "wildhold: playback: refining the picture...");
  const auto start = Clock::now();
  // The window tells of meshes it lost, and of a CPU picture's cause, in its title, as
  // the renderer's prompt does, and gives them with their stages when asked; a job
  // that gave no picture on either engine it tells only when asked, so it is asked
  // at every tick.
  PlaybackFailures failures;
  for (;;) {
    wtc::AdvanceTime(kTickMs);
    wtc::Pump();
    ++run.ticks;
    run.title = WindowTitle(hwnd);
    run.samples = TitleSamples(run.title);
    run.engine = TitleEngine(run.title);
    run.cpu = run.engine == "CPU" || run.engine.rfind(kCpuInsteadOfGpu, 0) == 0;
    // The open window always answers; only a copy that found no memory fails.
    if (!ReadPlaybackFailures(hwnd, failures)) throw std::bad_alloc();
    if (run.samples >= options.maxSamples || (run.cpu && run.samples > 0) || failures.cpu.Failed()) break;
    if (MillisecondsSince(start) > options.seconds * 1000.0) {
      run.timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kTickMs));
  }
  run.playbackMs = MillisecondsSince(start);
  const FrameWeight window = WindowFrame(options.scene);
  if (failures.cpu.Failed()) {
    // Nothing would bring it another job: the scene stands still.
    error = "playback: the window's last job drew no picture" +
            WhyEnginesFailed(failures.cpu, failures.gpu, options.scene, run, window);
    return false;
  }
  if (run.samples <= 0) {
    error = "playback: the window showed no picture within " + std::to_string(static_cast<int>(options.seconds)) +
            " s (its title: " + run.title + ")";
    return false;
  }
  const auto lower = [&](const StageError& cause) { return WhatToLower(cause, options.scene, run, window); };
  if (failures.mesh.Failed() && SceneHasMeshes(run)) {
    error = "playback: none of the scene's meshes reached the window's picture (" + failures.mesh.text + ")" +
            lower(failures.mesh);
    return false;
  }
  if (run.cpu && SceneHasMeshes(run) && !options.scene.cpuEngine) {
    error = "playback: the window's picture was " + DrawnOnTheCpuEngine(failures.gpu.text) + lower(failures.gpu);
    return false;
  }
  wtc::Pump();  // the last picture painted
  ReadClientArea(hwnd, run);

  // Closed as the user closes it.
  SendMessageW(hwnd, WM_KEYDOWN, VK_ESCAPE, 0);
  if (IsWindow(hwnd)) {
    error = "playback: the window did not close on Esc";
    return false;
  }
  return true;
}

bool CheckPlaybackOptions(const PlaybackOptions& options, std::string& error) {
  if (options.maxSamples < 1 || options.maxSamples > 256) {
    error = "--samples must be 1 to 256";
    return false;
  }
  if (!(options.seconds > 0.0)) {
    error = "the time limit must be above 0 seconds";
    return false;
  }
  return CheckRenderOptions(options.scene, error);
}

bool RunPlaybackOnHost(const PlaybackOptions& options, const RenderPlugins& plugins, HostPlaybackRun& run,
                       std::string& error, ProgressLine* progress) {
  run = HostPlaybackRun{};
  PlaybackOptions planned = options;
  if (!CheckPlaybackOptions(options, error) || !WeighSceneRun(planned.scene, WindowFrame(options.scene), run, error)) {
    run.refused = true;
    return false;
  }
  try {
    const auto play = [&](const RenderScene& scene, std::string& stepError) {
      return PlayOnScene(planned, scene, run, stepError, progress);
    };
    if (RunOnRenderScene(planned.scene, plugins, run, error, progress, play)) return true;
  } catch (const std::bad_alloc&) {
    error = OutOfMemoryIn(run.grow.step) + WhatToLowerInScene(planned.scene, run, WindowFrame(options.scene));
  }
  run.rgba.clear();
  return false;
}

std::string TitleEngine(const std::string& title) {
  std::string engine = TitleTail(title);
  const size_t lost = engine.find(kWithoutMeshes);
  if (lost != std::string::npos) engine.resize(lost);
  return engine;
}

int TitleSamples(const std::string& title) {
  const size_t spp = title.find(" spp - ");
  if (spp == std::string::npos) return 0;
  const size_t dash = title.rfind(" - ", spp);
  if (dash == std::string::npos) return 0;
  int samples = 0;
  for (size_t i = dash + 3; i < spp; ++i) {
    if (title[i] < '0' || title[i] > '9' || samples > 1000000) return 0;
    samples = samples * 10 + (title[i] - '0');
  }
  return samples;
}

std::string FormatHostPlaybackReport(const HostPlaybackRun& run, const PlaybackOptions& options) {
  GrowOptions grow = options.scene.grow;
  grow.age = true;
  std::string out = run.budgetLine + FormatHostGrowReport(run.grow, run.host, grow);
  char buf[512];
  std::snprintf(buf, sizeof buf,
                "playback  %d x %d window, %d of %d samples per pixel on %s after %.2f s (%d ticks)%s\n", run.width,
                run.height, run.samples, options.maxSamples, run.cpu ? "the CPU engine (never refined)" : "the GPU engine",
                run.playbackMs / 1000.0, run.ticks, run.timedOut ? ", stopped at the time limit" : "");
  out += buf;
  std::snprintf(buf, sizeof buf, "          render scene %.0f ms\n", run.sceneMs);
  out += buf;
  out += "title     " + run.title + "\n";
  return out;
}

}  // namespace wh::app
