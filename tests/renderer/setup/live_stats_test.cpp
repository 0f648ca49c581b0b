// The live statistics lines: the management library's readings, the processor and
// memory, the cloud product's points and the last GPU render.
#include "platform/win/system/nvml_test_control.h"
#include "platform/win/system/win_module.h"
#include "platform/win/system/win_system_test_control.h"
#include "renderer/setup/live_stats.h"
#include "renderer/setup/nvml_stats.h"
#include "tests/renderer/setup/setup_fixture.h"

#include <string>
#include <vector>

namespace wtc = simwin::testcontrol;
using wtc::NvmlFunction;

namespace {

using LiveStatsTest = SetupTest;

// Each statistics key, such as st_gpu or st_cpu, is formatted into one display line.
std::wstring Line(const wchar_t* key) { return FormatStatsLine(key); }

}  // namespace

// Each case can drop functions from the fake library or make them answer NVML_ERROR_NOT_SUPPORTED.
// A missing or failing fan reading drops only the fan part, and a failing temperature or memory
// reading shows zeros. A failing or missing init, or no device 0, gives no readings at all, and
// the memory line then shows only the cloud grids.
TEST_F(LiveStatsTest, CardLinesFollowWhatTheManagementLibraryReads) {
  struct Case {
    const char* what;
    bool installed;
    std::vector<NvmlFunction> missing;
    std::vector<NvmlFunction> failing;
    const wchar_t* gpu;
    const wchar_t* vram;
  };
  const Case cases[] = {
      {"no library", false, {}, {}, L"GPU: no NVIDIA driver readings", L"Cloud grids on the card 0.00 GB"},
      {"every reading", true, {}, {}, L"GPU 61\u00B0C   load 37%   142 W   fan 45%",
       L"Card memory 3.0 / 12.0 GB   (cloud grids 0.00 GB)"},
      {"a card without a fan", true, {}, {NvmlFunction::FanSpeed}, L"GPU 61\u00B0C   load 37%   142 W",
       L"Card memory 3.0 / 12.0 GB   (cloud grids 0.00 GB)"},
      {"no fan function", true, {NvmlFunction::FanSpeed}, {}, L"GPU 61\u00B0C   load 37%   142 W",
       L"Card memory 3.0 / 12.0 GB   (cloud grids 0.00 GB)"},
      {"one failing reading", true, {}, {NvmlFunction::Temperature, NvmlFunction::Memory},
       L"GPU 0\u00B0C   load 37%   142 W   fan 45%", L"Card memory 0.0 / 0.0 GB   (cloud grids 0.00 GB)"},
      {"init fails", true, {}, {NvmlFunction::Init}, L"GPU: no NVIDIA driver readings",
       L"Cloud grids on the card 0.00 GB"},
      {"no device 0", true, {}, {NvmlFunction::HandleByIndex}, L"GPU: no NVIDIA driver readings",
       L"Cloud grids on the card 0.00 GB"},
      {"no init function", true, {NvmlFunction::Init}, {}, L"GPU: no NVIDIA driver readings",
       L"Cloud grids on the card 0.00 GB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The reset is needed in every case: the library's load result is remembered, so without it
    // the first case's missing library would stick.
    Reset();
    if (c.installed) wtc::InstallFakeNvml(wtc::kSystemNvmlPath, c.missing);
    for (NvmlFunction f : c.failing) wtc::SetNvmlResult(f, NVML_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(Line(L"st_gpu"), c.gpu);
    EXPECT_EQ(Line(L"st_vram"), c.vram);
  }
  // With nothing installed, the raw reading reports ok false and fan -1.
  const NvmlStats none = [] {
    Reset();
    return ReadNvmlStats();
  }();
  EXPECT_FALSE(none.ok);
  EXPECT_EQ(none.fan, -1);
}

// The loader asks twice, first for the bare name limited by LOAD_LIBRARY_SEARCH_SYSTEM32 and then
// for the driver folder's full path. A file of the same name elsewhere is never requested.
TEST_F(LiveStatsTest, TheLibraryLoadsOnceFromTheSystemDirectoryOrTheDriversFolder) {
  // A file of that name planted in a scene folder is never loaded.
  wtc::RegisterFakeModule(L"D:\\scenes\\city\\nvml.dll", {}, false);
  EXPECT_EQ(Line(L"st_gpu"), L"GPU: no NVIDIA driver readings");
  const std::vector<wtc::LoadRequest>& requests = wtc::LoadLibraryRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].name, L"nvml.dll");
  EXPECT_EQ(requests[0].flags, LOAD_LIBRARY_SEARCH_SYSTEM32);
  EXPECT_EQ(requests[1].name, wtc::kNvsmiNvmlPath);

  // The library installed after a failed first attempt is not tried again.
  wtc::InstallFakeNvml();
  // After one failed attempt nothing is requested again and Init is never called, even though a
  // library now exists.
  EXPECT_EQ(Line(L"st_gpu"), L"GPU: no NVIDIA driver readings");
  EXPECT_EQ(requests.size(), 2u);
  EXPECT_EQ(wtc::NvmlCallCount(NvmlFunction::Init), 0);

  // The driver's own folder, by its full path, when the system directory has none.
  Reset();
  wtc::InstallFakeNvml(wtc::kNvsmiNvmlPath);
  // Values come from the fake library's readings, for example 142.4 W of power, which the GPU line
  // shows as 142 W.
  const NvmlStats s = ReadNvmlStats();
  EXPECT_TRUE(s.ok);
  EXPECT_EQ(s.temperature, 61);
  EXPECT_EQ(s.memoryLoad, 22);
  EXPECT_DOUBLE_EQ(s.powerW, 142.4);
  EXPECT_DOUBLE_EQ(s.memTotalGB, 12.0);
  ReadNvmlStats();
  // Two reads call Init once but read the temperature twice: the library is set up once and read
  // on every call.
  EXPECT_EQ(wtc::NvmlCallCount(NvmlFunction::Init), 1);
  EXPECT_EQ(wtc::NvmlCallCount(NvmlFunction::Temperature), 2);
}

// Use is worked out from the change since the previous call, starting from zero: busy = (kernel +
// user) - idle. The first step gives 2000 - 600 = 1400 of 2000, which is 70%. The third step adds
// 200 in total, 100 of it idle, which is 50%. No change, an all-idle change, or counters that went
// backwards give 0%.
TEST_F(LiveStatsTest, ProcessorUseComesFromTheChangeInSystemTimes) {
  // 16 GiB total with 4 GiB free shows 12.0 / 16.0 used. The working set of 3 << 29 bytes shows as
  // 1.5 GB.
  wtc::SetMemoryStatus(16ull << 30, 4ull << 30);
  wtc::SetProcessWorkingSet(3ull << 29);
  struct Step {
    std::uint64_t idle, kernel, user;  // kernel time includes idle time
    const wchar_t* line;
  };
  const Step steps[] = {
      {600, 1000, 1000, L"CPU 70%   RAM 12.0 / 16.0 GB   3ds Max 1.5 GB"},
      {600, 1000, 1000, L"CPU 0%   RAM 12.0 / 16.0 GB   3ds Max 1.5 GB"},  // no time passed
      {700, 1200, 1000, L"CPU 50%   RAM 12.0 / 16.0 GB   3ds Max 1.5 GB"},
      {2700, 3200, 1000, L"CPU 0%   RAM 12.0 / 16.0 GB   3ds Max 1.5 GB"},  // all idle
      {0, 0, 0, L"CPU 0%   RAM 12.0 / 16.0 GB   3ds Max 1.5 GB"},           // counters went back
  };
  for (const Step& s : steps) {
    wtc::SetSystemTimes(s.idle, s.kernel, s.user);
    EXPECT_EQ(Line(L"st_cpu"), s.line);
  }
}

TEST_F(LiveStatsTest, RenderLinesShowTheLastGpuRender) {
  // Nothing rendered yet, and no cloud product to report viewport points.
  EXPECT_EQ(Line(L"st_grid"), L"Voxels: render once to see");
  EXPECT_EQ(Line(L"st_last"), L"Last render: none yet");
  EXPECT_EQ(Line(L"st_points"), L"Viewport points: 0");
  // The filled record formats as follows: 123456789 voxels as 123.5 M, 12346 ms as 12.35 s, 2500
  // ms of baking as 2.50 s, and 1.5 GiB of grids as 1.50 GB.
  FillAsAGpuRender();
  EXPECT_EQ(Line(L"st_grid"), L"Voxels 123.5 M   grids baked 2, reused 3   bolt pieces 17");
  EXPECT_EQ(Line(L"st_last"), L"Last render 1920x1080   64 spp   12.35 s (bake 2.50 s)   GPU");
  EXPECT_EQ(Line(L"st_vram"), L"Cloud grids on the card 1.50 GB");
  // Keys that are not statistics keys give an empty line.
  EXPECT_EQ(Line(L"gpuinfo"), L"");  // not a statistics key
  EXPECT_EQ(Line(L"st_other"), L"");
}

TEST_F(LiveStatsTest, RenderLinesFollowARealGpuRenderAndNotACpuOne) {
  // Engine 2 renders on the CPU, which leaves the last-render line untouched.
  ASSERT_EQ(RenderEmptyScene(2, 24, 12, 3), 1);
  EXPECT_EQ(Line(L"st_last"), L"Last render: none yet") << "a CPU render";
  ASSERT_EQ(RenderEmptyScene(0, 32, 16, 3), 1);
  const std::wstring last = Line(L"st_last");
  // The render time varies, so only the start is checked (rfind at 0 is a starts-with test), plus
  // the GPU ending.
  EXPECT_EQ(last.rfind(L"Last render 32x16   3 spp   ", 0), 0u) << std::string(last.begin(), last.end());
  EXPECT_EQ(last.substr(last.size() - 6), L"   GPU");
  EXPECT_EQ(Line(L"st_grid"), L"Voxels 0.0 M   grids baked 0, reused 0   bolt pieces 0") << "no cloud to bake";
  ASSERT_EQ(RenderEmptyScene(2, 24, 12, 3), 1);
  EXPECT_EQ(Line(L"st_last"), last) << "unchanged by a CPU render";
}

// The engine line names the device, or says the CPU engine will be used when the device count is
// 0.
TEST_F(LiveStatsTest, TheEngineLineNamesTheCudaDevice) {
  cpu::testcontrol::SetDeviceName("NVIDIA Test Card");
  EXPECT_EQ(GpuInfoLine(), L"GPU: NVIDIA Test Card (CUDA)");
  Reset();
  cpu::testcontrol::SetDeviceCount(0);
  EXPECT_EQ(GpuInfoLine(), L"GPU: none found - the CPU engine will be used");
}
