#include "renderer/playback/playback_window.h"

#include "common/thread.h"
#include "common/wide_format.h"
#include "engines/records/render_settings.h"
#include "platform/host/core/interface.h"
#include "platform/win/gdi/win_gdi.h"
#include "platform/win/win_time.h"
#include "platform/win/win_window.h"
#include "renderer/module_instance.h"
#include "renderer/playback/playback_failures.h"
#include "renderer/playback/playback_snapshot.h"
#include "renderer/playback/playback_state.h"
#include "renderer/playback/playback_test_control.h"
#include "renderer/playback/playback_window_size.h"
#include "renderer/playback/playback_worker.h"
#include "renderer/version.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace {

// The one window's state, and whether its class and the shutdown callback are
// registered: process-wide, user-interface thread only.
PlaybackState* gPlayback = nullptr;
bool gClassRegistered = false;
bool gShutdownRegistered = false;

// What the M key leaves of the screen around the window.
constexpr int kScreenMarginX = 40;
constexpr int kScreenMarginY = 80;
constexpr float kPreviewScaleStep = 0.1f;
constexpr float kMinPreviewScale = 0.1f;
constexpr float kMaxPreviewScale = 1.0f;
constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW;
constexpr COLORREF kWaitingTextColour = RGB(200, 200, 200);
constexpr const wchar_t* kWaitingText =
    L"OstluneWildhold Render - playback\r\n\r\nWaiting for the first frame...\r\nR refresh   M match Render Setup "
    L"size   G GI on/off   F follow Max   +/- resolution   Esc close";

// The host's render output size, when there is a host and a usable size.
bool RenderOutputSize(int* width, int* height) {
  Interface* ip = GetCOREInterface();
  if (!ip || ip->GetRendWidth() <= 0 || ip->GetRendHeight() <= 0) return false;
  *width = ip->GetRendWidth();
  *height = ip->GetRendHeight();
  return true;
}

SIZE OuterSize(SIZE client, DWORD style, DWORD exStyle) {
  RECT r{0, 0, client.cx, client.cy};
  AdjustWindowRectEx(&r, style, FALSE, exStyle);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

void RegisterPlaybackClass() {
  if (gClassRegistered) return;
  WNDCLASSEXW wc;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = PlaybackWndProc;
  wc.hInstance = RendererModuleInstance();
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kPlaybackClassName;
  gClassRegistered = RegisterClassExW(&wc) != 0;
}

void Open() {
  if (gPlayback) {
    ShowWindow(gPlayback->hwnd, SW_SHOW);
    SetForegroundWindow(gPlayback->hwnd);
    return;
  }
  RegisterPlaybackClass();
  int width = 0, height = 0;
  RenderOutputSize(&width, &height);
  const SIZE client = PlaybackOpeningClient(width, height);
  const SIZE outer = OuterSize(client, kWindowStyle, 0);
  if (!gShutdownRegistered) gShutdownRegistered = RegisterNotification(ClosePlaybackOnShutdown, nullptr,
                                                                       NOTIFY_SYSTEM_SHUTDOWN) != 0;

  auto state = std::make_unique<PlaybackState>();
  Interface* ip = GetCOREInterface();
  HWND owner = ip ? ip->GetMAXHWnd() : nullptr;
  // WM_NCCREATE gives the window its state; a failed creation leaves it with us.
  const HWND hwnd = CreateWindowExW(0, kPlaybackClassName, kPlaybackWindowTitle, kWindowStyle | WS_VISIBLE,
                                    CW_USEDEFAULT, CW_USEDEFAULT, outer.cx, outer.cy, owner, nullptr,
                                    RendererModuleInstance(), state.get());
  if (!hwnd) return;
  gPlayback = state.release();
  PlaybackState* s = gPlayback;
  if (!wh::StartDedicatedThread(s->worker, [s] { PlaybackThreadProc(s); })) {
    // Without its worker the window would never show a frame: it goes, as a failed
    // creation does.
    DestroyWindow(hwnd);
    return;
  }
  SetTimer(hwnd, kPlaybackTimerId, kPlaybackTimerMs, nullptr);
}

void DrawWaitingText(HDC dc, const RECT& client) {
  FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  SetTextColor(dc, kWaitingTextColour);
  SetBkMode(dc, TRANSPARENT);
  RECT text = client;
  const int height = DrawTextW(dc, kWaitingText, -1, &text, DT_CENTER | DT_NOPREFIX | DT_CALCRECT);
  RECT centred = client;
  centred.top = client.top + (client.bottom - client.top - height) / 2;
  centred.bottom = centred.top + height;
  DrawTextW(dc, kWaitingText, -1, &centred, DT_CENTER | DT_NOPREFIX);
}

void Paint(PlaybackState& state, HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (!dc) return;
  RECT client;
  GetClientRect(hwnd, &client);
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    const std::size_t bytes = static_cast<std::size_t>(std::max(state.width, 0)) *
                              static_cast<std::size_t>(std::max(state.height, 0)) * 4;
    if (bytes == 0 || state.image.size() != bytes) {
      DrawWaitingText(dc, client);
    } else {
      BITMAPINFO info{};
      info.bmiHeader.biWidth = state.width;
      info.bmiHeader.biHeight = -state.height;  // rows from the top
      info.bmiHeader.biPlanes = 1;
      info.bmiHeader.biBitCount = 32;
      info.bmiHeader.biCompression = BI_RGB;
      SetStretchBltMode(dc, HALFTONE);
      SetBrushOrgEx(dc, 0, 0, nullptr);
      StretchDIBits(dc, 0, 0, client.right - client.left, client.bottom - client.top, 0, 0, state.width,
                    state.height, state.image.data(), &info, DIB_RGB_COLORS, SRCCOPY);
    }
  }
  EndPaint(hwnd, &ps);
}

// M: the client area takes the render output size, scaled down to fit the screen.
void MatchRenderSize(HWND hwnd) {
  int width = 0, height = 0;
  if (!RenderOutputSize(&width, &height)) return;
  const SIZE client = FitWithin(width, height, GetSystemMetrics(SM_CXSCREEN) - kScreenMarginX,
                                GetSystemMetrics(SM_CYSCREEN) - kScreenMarginY);
  const SIZE outer = OuterSize(client, static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)),
                               static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)));
  SetWindowPos(hwnd, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER);
}

void ChangePreviewScale(PlaybackState& state, float step) {
  RenderSettings& s = GlobalRenderSettings();
  s.previewScale = std::clamp(s.previewScale + step, kMinPreviewScale, kMaxPreviewScale);
  state.lastSignature = 0;
}

// Answers whether the key was one of the window's.
bool HandleKey(PlaybackState& state, HWND hwnd, WPARAM key) {
  switch (key) {
    case VK_ESCAPE: DestroyWindow(hwnd); return true;  // the state is gone after this
    case 'F':
      state.follow = !state.follow;
      UpdatePlaybackTitle(state);
      return true;
    case 'G': {
      RenderSettings& s = GlobalRenderSettings();
      s.gi = s.gi != 0 ? 0 : 1;
      return true;
    }
    case 'M': MatchRenderSize(hwnd); return true;
    case 'R': state.lastSignature = 0; return true;
    case VK_OEM_PLUS:
    case VK_ADD: ChangePreviewScale(state, kPreviewScaleStep); return true;
    case VK_OEM_MINUS:
    case VK_SUBTRACT: ChangePreviewScale(state, -kPreviewScaleStep); return true;
    default: return false;
  }
}

// Gives the worker its next job of the current frame: a re-bake supersedes the
// running job, which stops at its next check; a refinement only follows an idle
// worker and aborts nothing.
void HandOver(PlaybackState& state, RenderJob&& job, bool rebake, int32_t samples) {
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    state.pendingJob = std::move(job);
    state.pendingRebake = rebake ? 1 : 0;
    state.pendingFrame = state.frameCounter;
    state.pendingSamples = samples;
    state.pending = true;
    if (rebake) state.abort.exchange(true);
  }
  state.wake.notify_one();
}

// The worker is told to stop and joined before anything is freed.
void Destroy(PlaybackState& state, HWND hwnd) {
  KillTimer(hwnd, kPlaybackTimerId);
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    state.hwnd = nullptr;
    state.stop = true;
    state.abort.store(true);
  }
  state.wake.notify_all();
  state.worker.Join();
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
  // A window whose creation failed after its first message is not the open one:
  // OpenPlaybackWindow still owns its state.
  if (gPlayback == &state) {
    gPlayback = nullptr;
    delete &state;
  }
}

// The mesh failure is this thread's own; the worker hands the others over under the
// lock. The GPU's counts only while the CPU engine's picture is on show, or for the
// job that gave none.
LRESULT TellFailures(PlaybackState& state, PlaybackFailures* out) {
  if (out == nullptr) return 0;
  out->mesh = state.meshError;
  const std::lock_guard<std::mutex> lock(state.mutex);
  out->cpu = state.failedCpu;
  out->gpu = out->cpu.Failed() ? state.failedGpu : state.gpuShown ? StageError{} : state.gpuError;
  return 1;
}

LRESULT Handle(PlaybackState& state, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_TIMER:
      if (wParam == kPlaybackTimerId) PlaybackTick(state);
      return 0;
    case kPlaybackFrameMessage:
      InvalidateRect(hwnd, nullptr, FALSE);
      UpdatePlaybackTitle(state);
      return 0;
    case kPlaybackFailuresMessage: return TellFailures(state, reinterpret_cast<PlaybackFailures*>(lParam));
    case WM_PAINT: Paint(state, hwnd); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_SIZE: state.lastSignature = 0; return 0;
    case WM_KEYDOWN:
      if (HandleKey(state, hwnd, wParam)) return 0;
      break;
    case WM_DESTROY: Destroy(state, hwnd); return 0;
    default: break;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

PlaybackState* ActivePlayback() { return gPlayback; }

void OpenPlaybackWindow() {
  try {
    Open();
  } catch (...) {
    // Out of memory for the state or the window: nothing was opened.
  }
}

void ClosePlaybackOnShutdown(void*, NotifyInfo*) {
  if (gPlayback && gPlayback->hwnd) DestroyWindow(gPlayback->hwnd);
}

LRESULT PlaybackWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    if (auto* state = cs ? static_cast<PlaybackState*>(cs->lpCreateParams) : nullptr) {
      state->hwnd = hwnd;
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  auto* state = reinterpret_cast<PlaybackState*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!state) return DefWindowProcW(hwnd, msg, wParam, lParam);
  try {
    return Handle(*state, hwnd, msg, wParam, lParam);
  } catch (...) {
    // A tick or a paint that ran out of memory: the next one tries again.
    return 0;
  }
}

void PlaybackTick(PlaybackState& state) {
  if (!state.follow) return;
  RenderJob job;
  uint64_t signature = 0;
  StageError meshFailure;
  if (!SnapshotPlaybackJob(state, &job, &signature, &meshFailure)) return;
  const RenderSettings& s = GlobalRenderSettings();
  const int32_t samples = std::max(1, s.previewAA);

  if (signature != state.lastSignature) {
    state.lastJob = job;  // first: a copy that runs out of memory leaves the signature to try again
    state.lastSignature = signature;
    state.meshError = std::move(meshFailure);
    ++state.frameCounter;
    HandOver(state, std::move(job), true, samples);
    return;
  }

  {
    std::lock_guard<std::mutex> lock(state.mutex);
    const bool refine = s.progressive != 0 && state.frame == state.frameCounter && !state.busy && !state.pending &&
                        state.samples < s.previewMaxSamples && state.gpuShown;
    if (!refine) return;
  }
  HandOver(state, RenderJob(state.lastJob), false, samples);
}

void UpdatePlaybackTitle(PlaybackState& state) {
  if (!state.hwnd) return;
  std::wstring title;
  if (GlobalRenderSettings().showStats == 0) {
    title = wh::FormatWide(256, L"OstluneWildhold Render %ls - playback", kRendererVersion);
  } else {
    std::lock_guard<std::mutex> lock(state.mutex);
    // A picture the CPU engine drew in place of a failing GPU says why, as the final
    // render's prompt does.
    std::wstring engine = state.gpuShown ? wh::Widen(state.engineName) : std::wstring(L"CPU");
    if (!state.gpuShown && state.gpuError.Failed())
      engine += L" (GPU failed: " + wh::Widen(state.gpuError.text) + L")";
    // As the final render's prompt does, the picture tells of the meshes it lost.
    if (state.meshError.Failed()) engine += L" - without meshes (" + wh::Widen(state.meshError.text) + L")";
    title = wh::FormatWide(512, L"OstluneWildhold Render %ls - %dx%d - %d spp - %.1f ms (bake %.0f ms) - %.1f fps - %ls%ls",
                           kRendererVersion, state.width, state.height, state.samples, state.ms, state.bakeMs,
                           state.fps, engine.c_str(), state.follow ? L"" : L"  [paused]");
  }
  SetWindowTextW(state.hwnd, title.c_str());
}

namespace owplayback::testcontrol {
void ForgetShutdownRegistration() { gShutdownRegistered = false; }
}  // namespace owplayback::testcontrol
