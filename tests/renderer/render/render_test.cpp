// Render through the renderer class: the engine chosen, the passes with progress,
// cancellation and intermediate pictures, the fallback and its prompts, the finish
// into the bitmap and the render elements, and the statistics of the last GPU render.
#include "tests/renderer/render/render_fixture.h"

#include "common/developer_folder_test_control.h"
#include "growth/bvh/bvh_test_control.h"
#include "platform/host/scene/object.h"
#include "renderer/mesh/mesh_extract_test_control.h"
#include "renderer/render/frame_job.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>
#include <functional>
#include <new>

namespace whtest {
namespace {

// The prompt expected after any render that ends on the CPU, whether because there is no device,
// the engine is set to CPU or the engine was chosen automatically; it is compared whole.
constexpr const wchar_t* kCpuPrompt = L"OstluneWildhold Render: rendered on the CPU (no CUDA card, or Engine = CPU)";

// rfind starting at position 0 can only match at the very start, so this is true exactly when text
// begins with prefix; an empty prefix always matches.
bool StartsWith(const std::wstring& text, const std::wstring& prefix) { return text.rfind(prefix, 0) == 0; }

// Every pixel of the bitmap equal to the colour.
bool Filled(const Bitmap& bitmap, const BMM_Color_fl& c) {
  // Channels are compared with != and no tolerance. A bitmap with no pixels has nothing to
  // disagree, so it counts as filled.
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x) {
      const BMM_Color_fl p = tc::ReadPixel(bitmap, x, y);
      if (p.r != c.r || p.g != c.g || p.b != c.b || p.a != c.a) return false;
    }
  return true;
}

// A colour painted in before a render, so that Filled can tell a bitmap the render left alone from
// one it wrote.
const BMM_Color_fl kSentinel(0.25f, 0.5f, 0.75f, 0.5f);

using RenderPathTest = RenderTest;

// Case one: 3000×2000 is 6 M pixels, so with aa 4 a picture follows passes 1 and 2, the powers of
// two, and none follows pass 3. Case two: 16×8 gets one after each of passes 1 to 3.
TEST_F(RenderPathTest, IntermediatePicturesFollowTheSizeAndThePassNumber) {
  const struct {
    const char* what;
    int aa, width, height, progressive;
    std::vector<int> after;  // passes followed by an intermediate picture
  } cases[] = {
      {"above 4 M pixels: powers of two, never the last pass", 4, 3000, 2000, 1, {1, 2}},
      {"at most 4 M pixels: every pass but the last", 4, 16, 8, 1, {1, 2, 3}},
      {"aa 1: one pass, no picture between", 1, 16, 8, 1, {}},
      {"aa 0 counts as one pass", 0, 16, 8, 1, {}},
      {"no progressive frame buffer", 4, 16, 8, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The loop runs inside one TEST_F, so each case calls SetUp itself and calls TearDown at the
    // end of its body. That way it starts from a fresh fixture and not from the state the last
    // case left.
    SetUp();
    GlobalRenderSettings().aa = c.aa;
    GlobalRenderSettings().progressiveFB = c.progressive;
    INode* camera = AddCamera();  // an empty scene: sky and sun only
    Bitmap bitmap(c.width, c.height);
    tc::ScriptedProgress progress;
    std::vector<int> refreshes;  // the bitmap's redraws seen at each progress call
    // Records the bitmap's redraw count at each progress call. A rise from entry i-1 to entry i is
    // counted as a picture shown after pass i.
    progress.OnProgress([&](int, int, int) { refreshes.push_back(bitmap.RefreshCount()); });
    ASSERT_EQ(RenderFrame(&bitmap, camera, nullptr, &progress), 1);
    // aa 0 is treated as one pass, so passes is at least 1. With aa 4 there are 4 passes and 5
    // progress calls.
    const int passes = std::max(1, c.aa);
    ASSERT_EQ(progress.calls.size(), static_cast<size_t>(passes) + 1) << "one call per pass, then the last";
    std::vector<int> after;
    // Only passes 1 to passes-1 are checked here. The redraw at the last call is the final
    // picture, which is counted on its own below.
    for (int i = 1; i < passes; ++i)
      if (refreshes[static_cast<size_t>(i)] > refreshes[static_cast<size_t>(i) - 1]) after.push_back(i);
    EXPECT_EQ(after, c.after);
    // With 6 M pixels this is 2 intermediate pictures plus 1 final, so 3 redraws.
    EXPECT_EQ(bitmap.RefreshCount(), static_cast<int>(c.after.size()) + 1) << "and the final picture";
    // The last call reports (passes, passes), so aa 0 ends on (1, 1).
    EXPECT_EQ(progress.calls.back(), std::make_pair(passes, passes));
    // Even the empty scene takes the GPU path under the default engine setting.
    EXPECT_TRUE(Renderer().lastRender.gpu);
    TearDown();
  }
}

// Engine 2 selects the CPU-only path. With it the run must leave no GPU renderer behind, make no
// device call and set no GPU statistics.
TEST_F(RenderPathTest, TheCpuOnlyEngineNeverTouchesTheGpu) {
  GlobalRenderSettings().engine = 2;
  INode* camera = AddCamera();
  Bitmap bitmap(16, 8);
  tc::ScriptedProgress progress;
  ASSERT_EQ(RenderFrame(&bitmap, camera, nullptr, &progress), 1);
  EXPECT_EQ(cpu::testcontrol::TotalCallCount(), 0u) << "not even the device probe";
  EXPECT_EQ(Renderer().gpu, nullptr);
  EXPECT_FALSE(Renderer().lastRender.gpu);
  EXPECT_EQ(Prompts(), std::vector<std::wstring>{kCpuPrompt});
  // The CPU prompt is a temporary prompt held for 5000 ms. A GPU-only failure below uses 6000 ms
  // instead.
  EXPECT_EQ(GetCOREInterface()->TempPrompts().back().msec, 5000);
  ASSERT_EQ(progress.titles.size(), 1u);
  EXPECT_EQ(progress.titles[0], L"OstluneWildhold Render: rendering clouds");
  // With the default settings the CPU path also ends on a (2, 2) progress call.
  EXPECT_EQ(progress.calls.back(), std::make_pair(2, 2));
  EXPECT_EQ(GlobalLastRenderStats().valid, 0) << "a CPU render is no GPU render";
}

// Unlike a GPU failure, having no device at all makes even engine 1 render on the CPU, and the
// answer is 1.
TEST_F(RenderPathTest, WithoutADeviceEveryEngineRendersOnTheCpu) {
  for (int engine : {0, 1}) {
    SCOPED_TRACE(engine);
    SetUp();
    cpu::testcontrol::SetDeviceCount(0);
    GlobalRenderSettings().engine = engine;
    INode* camera = AddCamera();
    Bitmap bitmap(16, 8);
    EXPECT_EQ(RenderFrame(&bitmap, camera), 1);
    EXPECT_FALSE(Renderer().lastRender.gpu);
    EXPECT_EQ(Renderer().gpu, nullptr);
    EXPECT_EQ(Prompts(), std::vector<std::wstring>{kCpuPrompt});
    TearDown();
  }
}

// The record keeps the GPU's failure with its stage, and whether memory ran out, for
// the host's front end to say what to lower.
TEST_F(RenderPathTest, AGpuFailureFallsBackOnTheAutomaticEngineAndFailsOnTheGpuOnlyOne) {
  // The failure is set up in one of three places. At call 0 it is armed before rendering, so the
  // first allocation fails in Begin. At call 1 the next launch fails in the second pass. At call 2
  // the next copy fails in the final resolve.
  const struct {
    const char* what;
    // Arms the failure before Render (call 0) or from the progress call after a pass.
    int atCall;
    std::function<void()> arm;
    bool outOfMemory;
  } failures[] = {
      {"Begin", 0, [] { cpu::testcontrol::FailCall(cpu::Api::Malloc, 1, cudaErrorMemoryAllocation); }, true},
      {"the second pass", 1, [] { cpu::testcontrol::FailCall(cpu::Api::Launch, 1, cudaErrorLaunchFailure); }, false},
      {"the second pass, out of memory", 1,
       [] { cpu::testcontrol::FailCall(cpu::Api::Launch, 1, cudaErrorMemoryAllocation); }, true},
      {"the final resolve", 2, [] { cpu::testcontrol::FailCall(cpu::Api::Memcpy, 1, cudaErrorUnknown); }, false},
      {"the final resolve, out of memory", 2,
       [] { cpu::testcontrol::FailCall(cpu::Api::Memcpy, 1, cudaErrorMemoryAllocation); }, true},
  };
  for (const auto& f : failures) {
    for (int engine : {0, 1}) {
      SCOPED_TRACE(std::string(f.what) + (engine == 0 ? ", automatic" : ", GPU only"));
      SetUp();
      GlobalRenderSettings().engine = engine;
      // No progressive frame buffer means no intermediate picture. That is why a failed GPU-only
      // render must leave the sentinel untouched.
      GlobalRenderSettings().progressiveFB = 0;
      INode* camera = AddCamera();
      AddGround();  // passes over an empty scene launch nothing
      Bitmap bitmap(16, 8);
      tc::FillBitmap(bitmap, kSentinel);
      tc::ScriptedProgress progress;
      // No progress call comes before Begin, so the failure for it has to be armed here.
      if (f.atCall == 0) f.arm();
      progress.OnProgress([&](int call, int, int) {
        if (call == f.atCall) f.arm();
      });
      const int answer = RenderFrame(&bitmap, camera, nullptr, &progress);
      const std::vector<std::wstring> prompts = Prompts();
      ASSERT_EQ(prompts.size(), 1u);
      const RenderRecord& record = Renderer().lastRender;
      EXPECT_FALSE(record.gpu);
      EXPECT_EQ(GlobalLastRenderStats().valid, 0);
      // The automatic engine falls back to the CPU and answers 1. triangles > 0 with
      // drawnTriangles 0 shows the ground was extracted but not drawn. The GPU's error is kept in
      // gpuError and appears in the prompt.
      if (engine == 0) {
        EXPECT_EQ(answer, 1);
        EXPECT_GT(record.triangles, 0u);
        EXPECT_EQ(record.drawnTriangles, 0u) << "the CPU engine draws no meshes";
        EXPECT_FALSE(Filled(bitmap, kSentinel)) << "the CPU picture";
        EXPECT_TRUE(record.gpuError.Failed());
        EXPECT_EQ(record.gpuError.outOfMemory, f.outOfMemory) << record.gpuError.text;
        EXPECT_EQ(prompts[0], L"OstluneWildhold Render: rendered on the CPU (GPU failed: " +
                                  std::wstring(record.gpuError.text.begin(), record.gpuError.text.end()) + L")");
        EXPECT_EQ(GetCOREInterface()->TempPrompts()[0].msec, 5000);
      } else {
        EXPECT_EQ(answer, 0);
        EXPECT_EQ(record.failure.stage, RenderStage::GpuEngine);
        EXPECT_EQ(record.failure.outOfMemory, f.outOfMemory) << record.failure.text;
        EXPECT_TRUE(Filled(bitmap, kSentinel)) << "no intermediate picture was asked for";
        EXPECT_TRUE(StartsWith(prompts[0], L"OstluneWildhold Render (GPU): ")) << std::string(prompts[0].begin(), prompts[0].end());
        EXPECT_GT(prompts[0].size(), std::wstring(L"OstluneWildhold Render (GPU): ").size()) << "with the error";
        EXPECT_EQ(GetCOREInterface()->TempPrompts()[0].msec, 6000);
      }
      TearDown();
    }
  }
}

// A device that fails one frame serves the next: a probe that failed is tried again,
// and a kernel fault that sticks is cleared by a device reset at the next frame.
TEST_F(RenderPathTest, AFaultyDeviceFailsItsFrameAndRendersTheNext) {
  // resets is the number of device resets expected by the end of the second frame. It is 0 when
  // only the probe failed and 1 after a kernel fault.
  const struct {
    const char* what;
    std::function<void()> arm;
    const char* error;
    uint64_t resets;
  } faults[] = {
      {"a failed probe", [] { cpu::testcontrol::FailCall(cpu::Api::SetDevice, 1, cudaErrorUnknown); },
       "cudaSetDevice: unknown error", 0},
      {"a kernel fault", [] { cpu::testcontrol::FaultNextLaunch(); }, "render kernel: unspecified launch failure", 1},
  };
  for (const auto& f : faults) {
    for (int engine : {0, 1}) {
      SCOPED_TRACE(std::string(f.what) + (engine == 0 ? ", automatic" : ", GPU only"));
      SetUp();
      GlobalRenderSettings().engine = engine;
      INode* camera = AddCamera();
      AddGround();  // passes over an empty scene launch nothing
      Bitmap bitmap(16, 8);
      f.arm();
      // The first frame fails on the GPU under both engines. The automatic engine then renders it
      // on the CPU, and the GPU-only engine answers 0.
      const int first = RenderFrame(&bitmap, camera);
      EXPECT_FALSE(Renderer().lastRender.gpu);
      // Widens the ASCII error text one char at a time, so it can be compared with the wide
      // prompts.
      const std::wstring error(f.error, f.error + std::strlen(f.error));
      if (engine == 0) {
        EXPECT_EQ(first, 1) << "rendered on the CPU";
        EXPECT_EQ(Renderer().lastRender.gpuError.text, f.error);
        EXPECT_EQ(Prompts().back(), L"OstluneWildhold Render: rendered on the CPU (GPU failed: " + error + L")");
      } else {
        EXPECT_EQ(first, 0);
        EXPECT_EQ(Prompts().back(), L"OstluneWildhold Render (GPU): " + error);
      }
      // The fault is not armed again, so this second frame must render on the GPU. The reset count
      // tells a probe that was simply tried again from a kernel fault that needed a reset.
      EXPECT_EQ(RenderFrame(&bitmap, camera), 1);
      EXPECT_TRUE(Renderer().lastRender.gpu) << Renderer().lastRender.gpuError.text;
      EXPECT_EQ(cpu::testcontrol::CallCount(cpu::Api::DeviceReset), f.resets);
      TearDown();
    }
  }
}

// The frame still renders its sky and clouds, but says, in the prompt, the record and
// the developer log, that it lost the scene's meshes.
TEST_F(RenderPathTest, AMeshExtractionOutOfMemoryIsToldNotHidden) {
  namespace fs = std::filesystem;
  // The folder name carries the process id, so that runs in parallel do not share a log. It is
  // emptied before use and removed at the end.
  const fs::path log = fs::temp_directory_path() / ("wh_mesh_oom_" + std::to_string(::getpid()));
  fs::remove_all(log);
  fs::create_directories(log);
  // Sends the developer log to this folder, so that render_debug.txt can be read after both
  // renders. An empty path is set back at the end.
  wh::testcontrol::SetDeveloperFolder(log.string());
  // Engines 0 and 2: the mesh failure must be reported on the automatic path and on the CPU-only
  // path alike.
  for (int engine : {0, 2}) {
    SCOPED_TRACE(engine);
    SetUp();
    GlobalRenderSettings().engine = engine;
    INode* camera = AddCamera();
    AddGround();
    // The ground is added too, yet triangles ends at 0. So a failed extraction leaves the frame
    // with no meshes at all, not just without this object.
    GetCOREInterface()->CreateObjectNode(new OutOfMemoryMesh, L"Plants");
    Bitmap bitmap(16, 8);
    EXPECT_EQ(RenderFrame(&bitmap, camera), 1);
    const RenderRecord& record = Renderer().lastRender;
    EXPECT_EQ(record.meshError.text, "mesh extraction: out of memory");
    EXPECT_EQ(record.meshError.stage, RenderStage::MeshExtraction);
    EXPECT_TRUE(record.meshError.outOfMemory);
    EXPECT_EQ(record.triangles, 0u);
    const std::wstring prompt = Prompts().back();
    EXPECT_NE(prompt.find(L" - without meshes (mesh extraction: out of memory)"), std::wstring::npos)
        << std::string(prompt.begin(), prompt.end());
    TearDown();
  }
  // The log is read after both engines have rendered. The line only has to appear somewhere in it.
  std::ifstream in(log / "render_debug.txt");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("  mesh extraction: out of memory: the frame renders without meshes\n"), std::string::npos)
      << text.str();
  wh::testcontrol::SetDeveloperFolder("");
  fs::remove_all(log);
}

// With the default settings a 16×8 GPU frame reports 2 samples and a positive time. The prompt
// names the device and the time, followed by the grid bake figure.
TEST_F(RenderPathTest, AGpuSuccessFillsTheLastRenderStatisticsAndThePrompt) {
  INode* camera = AddCamera();
  Bitmap bitmap(16, 8);
  ASSERT_EQ(RenderFrame(&bitmap, camera), 1);
  const LastRenderStats& s = GlobalLastRenderStats();
  EXPECT_EQ(s.valid, 1);
  EXPECT_EQ(s.gpu, 1);
  EXPECT_EQ(s.width, 16);
  EXPECT_EQ(s.height, 8);
  EXPECT_EQ(s.samples, 2);
  EXPECT_GT(s.ms, 0.0);
  const RenderRecord& record = Renderer().lastRender;
  EXPECT_TRUE(record.gpu);
  ASSERT_FALSE(record.device.empty());
  const std::vector<std::wstring> prompts = Prompts();
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_TRUE(StartsWith(prompts[0], L"OstluneWildhold Render: 2 spp on " +
                                         std::wstring(record.device.begin(), record.device.end()) + L" in "));
  EXPECT_NE(prompts[0].find(L" ms (grid bake "), std::wstring::npos);
  ASSERT_NE(Renderer().gpu, nullptr);
  // The pointer is kept so the second frame can be checked for reusing the same GPU renderer
  // instead of building a new one.
  owgpu::GpuRenderer* kept = Renderer().gpu.get();
  ASSERT_EQ(RenderFrame(&bitmap, camera), 1);
  EXPECT_EQ(Renderer().gpu.get(), kept) << "the renderer keeps its GPU renderer";

  // A CPU render afterwards leaves the figures of the GPU render.
  const LastRenderStats before = s;
  GlobalRenderSettings().engine = 2;
  Bitmap other(32, 16);
  ASSERT_EQ(RenderFrame(&other, camera), 1);
  EXPECT_EQ(s.width, before.width);
  EXPECT_EQ(s.ms, before.ms);
}

// The GPU renderer keeps its mesh upload's build buffers for the next geometry; they
// go when the scene is reset, renewed or opened, when the host shuts down, and with
// the renderer.
TEST_F(RenderPathTest, TheMeshBuildBuffersGoWithTheSceneAndTheRenderer) {
  using whbvh::testcontrol::KeptWorkspaceBytes;
  // Every way renders a frame first, so that build buffers are kept, then frees them and checks
  // that none are left.
  INode* camera = AddCamera();
  AddGround();
  Bitmap bitmap(16, 8);
  const struct {
    const char* what;
    std::function<void()> free;
  } ways[] = {
      {"scene reset, renewed or opened", [] { OnSceneReset(nullptr, nullptr); }},
      {"system shutdown", [] { OnSystemShutdown(nullptr, nullptr); }},
      {"renderer deleted", [this] { renderer_.reset(); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.what);
    // The frame must take the GPU path, since only the GPU renderer keeps the build buffers.
    ASSERT_EQ(RenderFrame(&bitmap, camera), 1);
    ASSERT_TRUE(Renderer().lastRender.gpu);
    EXPECT_GT(KeptWorkspaceBytes(), 0u);
    way.free();
    EXPECT_EQ(KeptWorkspaceBytes(), 0u);
    owmesh::testcontrol::ResetShutDown();
  }
}

// aa 4 leaves passes to do when the first progress call aborts. The render stops there with no
// fallback, writes no pixel, shows no prompt and sets no statistics.
TEST_F(RenderPathTest, CancellingOnTheGpuStopsAtOnceWithoutFallbackOrPrompt) {
  GlobalRenderSettings().aa = 4;
  INode* camera = AddCamera();
  Bitmap bitmap(16, 8);
  tc::FillBitmap(bitmap, kSentinel);
  tc::ScriptedProgress progress;
  progress.AbortAtCall(1);
  EXPECT_EQ(RenderFrame(&bitmap, camera, nullptr, &progress), 0);
  EXPECT_EQ(progress.calls.size(), 1u);
  EXPECT_TRUE(Prompts().empty());
  EXPECT_TRUE(Filled(bitmap, kSentinel));
  EXPECT_EQ(GlobalLastRenderStats().valid, 0);
}

// A null or empty bitmap answers 0 and writes nothing. A missing view also answers 0, but it
// paints the bitmap opaque black without a single device call.
TEST_F(RenderPathTest, NoBitmapRendersNothingAndNoViewRendersBlack) {
  INode* camera = AddCamera();
  EXPECT_EQ(RenderFrame(nullptr, camera), 0);
  Bitmap empty;
  EXPECT_EQ(RenderFrame(&empty, camera), 0);
  EXPECT_TRUE(Prompts().empty());

  Bitmap bitmap(8, 4);
  tc::FillBitmap(bitmap, kSentinel);
  EXPECT_EQ(RenderFrame(&bitmap, nullptr), 0);
  EXPECT_TRUE(Filled(bitmap, BMM_Color_fl(0.0f, 0.0f, 0.0f, 1.0f)));
  EXPECT_EQ(cpu::testcontrol::TotalCallCount(), 0u);

  // View parameters without a position or a field of view are no view either.
  ViewParams unusable;
  // A field of view of 0 makes these parameters unusable even though they have a position, and the
  // result is the same black frame.
  unusable.fov = 0.0f;
  unusable.affineTM.SetTrans(Point3(1.0f, 2.0f, 3.0f));
  tc::FillBitmap(bitmap, kSentinel);
  EXPECT_EQ(RenderFrame(&bitmap, nullptr, &unusable), 0);
  EXPECT_TRUE(Filled(bitmap, BMM_Color_fl(0.0f, 0.0f, 0.0f, 1.0f)));
}

// A light is no camera, so ChooseRenderView uses the view parameters instead. BuildFrameJob then
// takes the camera's x and y, 5 and -40, from the view, and its fov of 1.2, unchanged.
TEST_F(RenderPathTest, ALightAsTheViewNodeFallsBackToTheViewParameters) {
  GenLight* light = tc::CreateStandardLight(OMNI_LGT);
  INode* lightNode = GetCOREInterface()->CreateObjectNode(light, L"Light");
  ViewParams view;
  view.affineTM = Inverse(NorthCameraTM(Point3(5.0f, -40.0f, 2.0f)));
  view.prevAffineTM = view.affineTM;
  view.fov = 1.2f;
  OLCloudRenderer& r = Renderer();
  RendParams params;
  // The renderer is opened with the light as view node so the view can be chosen and the job
  // built. It is closed again before the full render through RenderFrame.
  r.Open(GetCOREInterface()->GetRootNode(), lightNode, &view, params, nullptr);
  RenderView chosen;
  ASSERT_TRUE(ChooseRenderView(r, 0, &view, &chosen));
  EXPECT_FALSE(chosen.hasCamera);
  EXPECT_TRUE(chosen.hasView);
  FrameJob frame;
  RenderRecord record;
  BuildFrameJob(r, 0, 16, 8, chosen, &frame, &record);
  EXPECT_NEAR(frame.job.camera[0], 5.0f, 1e-4f);
  EXPECT_NEAR(frame.job.camera[1], -40.0f, 1e-4f);
  EXPECT_FLOAT_EQ(frame.job.fov, 1.2f);
  r.Close(nullptr);
  Bitmap bitmap(16, 8);
  EXPECT_EQ(RenderFrame(&bitmap, lightNode, &view), 1);
}

// A bad_alloc thrown from the progress call inside the GPU path makes the render answer 0 with no
// statistics, and it must not leave the renderer unusable.
TEST_F(RenderPathTest, AnAllocationFailureThrownInsideTheGpuPathAnswersZero) {
  INode* camera = AddCamera();
  Bitmap bitmap(16, 8);
  tc::ScriptedProgress progress;
  progress.OnProgress([](int call, int, int) {
    if (call == 1) throw std::bad_alloc();
  });
  EXPECT_EQ(RenderFrame(&bitmap, camera, nullptr, &progress), 0);
  EXPECT_EQ(GlobalLastRenderStats().valid, 0);
  // The renderer is left whole for the next frame.
  EXPECT_EQ(RenderFrame(&bitmap, camera), 1);
}

// With thread starts made to fail, the CPU-only render answers 0. The bitmap and the prompts stay
// untouched, and the reason is kept only in the record.
TEST_F(RenderPathTest, ACpuWorkerThatCannotStartRendersNothing) {
  GlobalRenderSettings().engine = 2;
  INode* camera = AddCamera();
  Bitmap bitmap(16, 8);
  tc::FillBitmap(bitmap, kSentinel);
  wh::testcontrol::SetFailThreadStarts(true);
  EXPECT_EQ(RenderFrame(&bitmap, camera), 0);
  wh::testcontrol::SetFailThreadStarts(false);
  EXPECT_TRUE(Filled(bitmap, kSentinel));
  EXPECT_TRUE(Prompts().empty());
  // The record says which stage failed, for the host's front end to tell.
  const StageError& failure = Renderer().lastRender.failure;
  EXPECT_EQ(failure.stage, RenderStage::CpuEngine);
  EXPECT_FALSE(failure.outOfMemory);
  EXPECT_EQ(failure.text, "the CPU engine's worker thread could not be started");
}

// aa 4 on a 16×8 frame shows a picture after passes 1 to 3. The bitmap therefore has 4 redraws,
// while each element is written once, with the final picture.
TEST_F(RenderPathTest, ElementsAreWrittenOnlyWithTheFinalPicture) {
  GlobalRenderSettings().aa = 4;
  INode* camera = AddCamera();
  AddGround();
  Bitmap bitmap(16, 8);
  Bitmap* depth = AddElement(11, 16, 8);  // raw depth
  Bitmap* alpha = AddElement(0, 16, 8);
  tc::FillBitmap(*depth, kSentinel);
  tc::ScriptedProgress progress;
  std::vector<int> elementRefreshes;
  progress.OnProgress([&](int, int, int) { elementRefreshes.push_back(depth->RefreshCount() + alpha->RefreshCount()); });
  ASSERT_EQ(RenderFrame(&bitmap, camera, nullptr, &progress), 1);
  // 5 progress calls for 4 passes. The first four are checked to see no element redraw; the last
  // one is the final picture.
  ASSERT_EQ(elementRefreshes.size(), 5u);
  EXPECT_EQ(std::vector<int>(elementRefreshes.begin(), elementRefreshes.end() - 1), std::vector<int>(4, 0))
      << "no element with an intermediate picture";
  EXPECT_EQ(bitmap.RefreshCount(), 4);
  EXPECT_EQ(depth->RefreshCount(), 1);
  EXPECT_EQ(alpha->RefreshCount(), 1);
  EXPECT_EQ(Renderer().lastRender.elements, 2u);
  // Meshes render on the GPU path: the ground below the horizon has a finite depth.
  const BMM_Color_fl ground = tc::ReadPixel(*depth, 8, 7);
  EXPECT_TRUE(std::isfinite(ground.r));
  EXPECT_GT(ground.r, 0.0f);
  EXPECT_EQ(ground.a, 1.0f);
  EXPECT_EQ(tc::ReadPixel(*alpha, 8, 7).r, 1.0f);
  EXPECT_GT(Renderer().lastRender.triangles, 0u);
  EXPECT_EQ(Renderer().lastRender.drawnTriangles, Renderer().lastRender.triangles);
}

// SiblingCloud with the CPU engine and aa 16. Every progress call but the last reports 24, the
// frame's height, as its total, because the frame is one deck of rows.
TEST_F(RenderPathTest, OnTheCpuPathProgressCountsTheRowsOfEveryDeckAndCancelWritesNothing) {
  SiblingCloud cloud;
  GlobalRenderSettings().engine = 2;
  GlobalRenderSettings().aa = 16;
  INode* camera = AddCamera(Point3(0.0f, -3000.0f, 200.0f));
  cloud.Add();
  Bitmap bitmap(48, 24);
  tc::ScriptedProgress progress;
  ASSERT_EQ(RenderFrame(&bitmap, camera, nullptr, &progress), 1);
  ASSERT_GE(progress.calls.size(), 2u) << "the frame outlasts a poll";
  for (size_t i = 0; i + 1 < progress.calls.size(); ++i) EXPECT_EQ(progress.calls[i].second, 24) << "one deck";
  EXPECT_EQ(Renderer().lastRender.decks, 1u);
  EXPECT_EQ(Renderer().lastRender.samples, 16);

  GlobalRenderSettings().aa = 64;  // the engine takes 16 at most, so the cancel comes in time
  tc::FillBitmap(bitmap, kSentinel);
  tc::ScriptedProgress cancelling;
  cancelling.AbortAtCall(1);
  // The prompt count is taken after clearing the prompt, so the cancelled render can be checked
  // for adding none.
  GetCOREInterface()->ReplacePrompt(L"");
  const size_t prompts = Prompts().size();
  EXPECT_EQ(RenderFrame(&bitmap, camera, nullptr, &cancelling), 0);
  EXPECT_TRUE(Filled(bitmap, kSentinel));
  EXPECT_EQ(Prompts().size(), prompts);
}

}  // namespace
}  // namespace whtest
