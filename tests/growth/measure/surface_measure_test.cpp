/*
 * Tests wh::MeasureFields, which turns a triangle soup and a list of surface samples into one
 * wh::Fields per sample by running a measuring kernel through CUDA runtime calls. It also tests
 * the two helpers it relies on: PrepareGpuScene, which builds the device copy of the scene, and
 * FillSunPath, which builds the sun directions. cpu::testcontrol counts every runtime call and can
 * fail the n-th call of a function, fault a launch, make a fault stick or set the launch thread
 * count. It also reports how many allocations and events are still live. The fixture resets that
 * state around each test, and the Measure helper checks success, one field per sample and that
 * nothing is left live. The tests cover rejected input, a missing device, each failing runtime
 * call and cleanup call, sticky faults, and field values on small scenes built from flats, quads
 * and boxes.
 */
#include "growth/measure/surface_measure.h"

#include "growth/measure/surface_sampler.h"
#include "platform/cuda/cuda_test_control.h"
#include "tests/growth/measure/measure_test_scenes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

namespace tc = cpu::testcontrol;
using cpu::Api;
using whtest::AddFlat;
using whtest::AddQuad;
using whtest::AddWallX;
using whtest::MakeSample;

// Fixture shared by every test here; the runtime-control counters and injected failures are
// process-wide, so each test must start from a clean state.
class SurfaceMeasure : public ::testing::Test {
protected:
    // Resetting in TearDown as well keeps a failure that was injected but never reached from
    // firing in the next test.
    void SetUp() override { tc::Reset(); }
    void TearDown() override { tc::Reset(); }

    // Runs one measure that is expected to succeed, then checks that the output has one field per
    // sample and that every device allocation and event has been released.
    std::vector<wh::Fields> Measure(const std::vector<float>& soup, const std::vector<wh::Sample>& samples,
                                    const wh::MeasureSettings& settings = {}) {
        std::vector<wh::Fields> fields;
        std::string error;
        EXPECT_TRUE(wh::MeasureFields(soup, samples, settings, fields, error)) << error;
        EXPECT_EQ(fields.size(), samples.size());
        EXPECT_EQ(tc::LiveAllocations(), 0u);
        EXPECT_EQ(tc::LiveEvents(), 0u);
        return fields;
    }
};

// A closed box [x0, x1] x [y0, y1] x [z0, z1], so that a wall sample's back faces
// the inside.
void AddBox(std::vector<float>& soup, float x0, float x1, float y0, float y1, float z0, float z1) {
    AddWallX(soup, x0, y0, y1, z0, z1);
    AddWallX(soup, x1, y0, y1, z0, z1);
    AddQuad(soup, {x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1});
    AddQuad(soup, {x0, y1, z0}, {x1, y1, z0}, {x1, y1, z1}, {x0, y1, z1});
    AddFlat(soup, x0, x1, y0, y1, z0);
    AddFlat(soup, x0, x1, y0, y1, z1);
}

// A single 1 x 1 flat at z = 0. The failure messages below take their byte counts from this scene:
// two triangles of three float4 each give 96 bytes, their two slopes give 8 bytes, and one 32-byte
// BVH node gives 32 bytes.
std::vector<float> OneQuad() {
    std::vector<float> soup;
    AddFlat(soup, 0, 1, 0, 1, 0);
    return soup;
}

TEST_F(SurfaceMeasure, EmptyInputFailsWithoutAnyRuntimeCall) {
    const std::vector<wh::Sample> one = {MakeSample({0.5f, 0.5f, 0}, {0, 0, 1})};
    const std::vector<float> partial(8, 1.0f);  // fewer than 9 floats: no whole triangle
    struct Case {
        std::vector<float> soup;
        std::vector<wh::Sample> samples;
    };
    // No soup, a soup too short for one whole triangle, and no samples. Each must fail with the
    // same message.
    const Case cases[] = {{{}, one}, {partial, one}, {OneQuad(), {}}};
    for (const Case& c : cases) {
        // The output is pre-filled, so the test also checks that a failed call empties it.
        std::vector<wh::Fields> fields(3);
        std::string error;
        EXPECT_FALSE(wh::MeasureFields(c.soup, c.samples, {}, fields, error));
        EXPECT_EQ(error, "empty scene or no samples");
        EXPECT_TRUE(fields.empty());
    }
    // Zero calls shows that the input is checked before the device is touched at all.
    EXPECT_EQ(tc::TotalCallCount(), 0u);
}

TEST_F(SurfaceMeasure, NoDeviceIsReportedForACountOfZeroAndForAnError) {
    const std::vector<wh::Sample> one = {MakeSample({0.5f, 0.5f, 0}, {0, 0, 1})};
    // Variant 0 reports zero devices and variant 1 makes the count query itself fail. Both must
    // read as "no CUDA device" and stop before any allocation.
    for (int variant = 0; variant < 2; ++variant) {
        // The fixture resets only once per test, so each variant clears the previous variant's
        // setting.
        tc::Reset();
        if (variant == 0) tc::SetDeviceCount(0);
        else tc::SetDeviceCountError(cudaErrorUnknown);
        std::vector<wh::Fields> fields(2);
        std::string error;
        EXPECT_FALSE(wh::MeasureFields(OneQuad(), one, {}, fields, error));
        EXPECT_EQ(error, "no CUDA device");
        EXPECT_TRUE(fields.empty());
        EXPECT_EQ(tc::CallCount(Api::Malloc), 0u);
    }
}

// The n-th call of a runtime function made to fail, and the text that names it.
struct FailingCall {
    // Which runtime function to fail.
    Api api;
    // Which call of that function fails, counted from 1 since the last reset.
    uint64_t nth;
    // The exact call text that must prefix the error, followed by ": " and the runtime's error
    // string.
    const char* text;
    // Left empty for the cleanup cases, which do not check it.
    const char* doing = "";  // what the failure says the call did, in words
};

TEST_F(SurfaceMeasure, EachFailingRuntimeCallIsNamedAndEverythingIsReleased) {
    // Listed in the order the measure makes its calls: six allocations, four uploads, clearing the
    // counters, two event creations, the first record, the launch, the second record, the wait,
    // the elapsed time and two read-backs. A launch error is named by its cudaGetLastError()
    // check. With two samples, the 64 and 72 bytes give 32 bytes per Sample and 36 per Fields.
    const FailingCall cases[] = {
        {Api::Malloc, 1, "cudaMalloc(&dNodes, nodes.size() * sizeof(whbvh::BNode))",
         "uploading the targets' BVH (32 bytes)"},
        {Api::Malloc, 2, "cudaMalloc(&dTri, tri.size() * sizeof(float4))",
         "uploading the target triangles (96 bytes)"},
        {Api::Malloc, 3, "cudaMalloc(&dNz, nz.size() * sizeof(float))",
         "uploading the triangles' slopes (8 bytes)"},
        {Api::Malloc, 4, "cudaMalloc(&dSmp, (size_t)ns * sizeof(Sample))",
         "uploading the samples (64 bytes)"},
        {Api::Malloc, 5, "cudaMalloc(&dOut, (size_t)ns * sizeof(Fields))",
         "making room for the samples' fields (72 bytes)"},
        {Api::Malloc, 6, "cudaMalloc(&dCnt, 2 * sizeof(unsigned int))",
         "making room for the kernel's counters"},
        {Api::Memcpy, 1, "cudaMemcpy(dNodes, nodes.data(), nodes.size() * sizeof(whbvh::BNode), cudaMemcpyHostToDevice)",
         "copying the targets' BVH to the device (32 bytes)"},
        {Api::Memcpy, 2, "cudaMemcpy(dTri, tri.data(), tri.size() * sizeof(float4), cudaMemcpyHostToDevice)",
         "copying the target triangles to the device (96 bytes)"},
        {Api::Memcpy, 3, "cudaMemcpy(dNz, nz.data(), nz.size() * sizeof(float), cudaMemcpyHostToDevice)",
         "copying the triangles' slopes to the device (8 bytes)"},
        {Api::Memcpy, 4, "cudaMemcpy(dSmp, smp.data(), (size_t)ns * sizeof(Sample), cudaMemcpyHostToDevice)",
         "copying the samples to the device (64 bytes)"},
        {Api::Memset, 1, "cudaMemset(dCnt, 0, 2 * sizeof(unsigned int))",
         "clearing the kernel's counters"},
        {Api::EventCreate, 1, "cudaEventCreate(&ea)",
         "timing the kernel"},
        {Api::EventCreate, 2, "cudaEventCreate(&eb)",
         "timing the kernel"},
        {Api::EventRecord, 1, "cudaEventRecord(ea)",
         "timing the kernel"},
        {Api::Launch, 1, "cudaGetLastError()",
         "starting the measuring kernel"},
        {Api::EventRecord, 2, "cudaEventRecord(eb)",
         "timing the kernel"},
        {Api::EventSynchronize, 1, "cudaEventSynchronize(eb)",
         "running the measuring kernel"},
        {Api::EventElapsedTime, 1, "cudaEventElapsedTime(&kms, ea, eb)",
         "timing the kernel"},
        {Api::Memcpy, 5, "cudaMemcpy(out.data(), dOut, (size_t)ns * sizeof(Fields), cudaMemcpyDeviceToHost)",
         "reading back the samples' fields (72 bytes)"},
        {Api::Memcpy, 6, "cudaMemcpy(cnt, dCnt, 2 * sizeof(unsigned int), cudaMemcpyDeviceToHost)",
         "reading back the kernel's counters"},
    };
    // Two samples, so the sample-sized byte counts (64 and 72) are not the same as a single
    // sample's.
    const std::vector<wh::Sample> samples = {MakeSample({0.5f, 0.5f, 0}, {0, 0, 1}),
                                             MakeSample({0.2f, 0.7f, 0}, {0, 0, 1})};
    // Cycling three codes tests every error string, and outOfMemory must be true only when the
    // code is cudaErrorMemoryAllocation. For example, case 4 gets index 3 % 3 = 0, which is the
    // allocation error.
    const cudaError_t codes[] = {cudaErrorMemoryAllocation, cudaErrorInvalidValue, cudaErrorLaunchFailure};
    int which = 0;
    for (const FailingCall& c : cases) {
        tc::Reset();
        const cudaError_t code = codes[which++ % 3];
        tc::FailCall(c.api, c.nth, code);
        // Pre-filled with five entries, so the test can see that the failure clears them.
        std::vector<wh::Fields> fields(5);
        std::string error;
        wh::MeasureFailure failure;
        // The last argument receives the failure's description and its out-of-memory flag; the
        // pointers in between are not needed here.
        EXPECT_FALSE(wh::MeasureFields(OneQuad(), samples, {}, fields, error, nullptr, nullptr, &failure)) << c.text;
        EXPECT_EQ(error, std::string(c.text) + ": " + cudaGetErrorString(code));
        EXPECT_EQ(failure.doing, c.doing) << c.text;
        EXPECT_EQ(failure.outOfMemory, code == cudaErrorMemoryAllocation) << c.text;
        EXPECT_TRUE(fields.empty()) << c.text;
        EXPECT_EQ(tc::LiveAllocations(), 0u) << c.text;
        EXPECT_EQ(tc::LiveEvents(), 0u) << c.text;
        // The failure leaves this thread's last error set; the next call is not misled.
        EXPECT_TRUE(wh::MeasureFields(OneQuad(), samples, {}, fields, error)) << c.text << ": " << error;
    }
    // The post-launch check itself failing.
    tc::Reset();
    // The post-launch check is the second cudaGetLastError call, so the first happens earlier in
    // the measure; cudaErrorNotReady there must still fail the measure.
    tc::FailCall(Api::GetLastError, 2, cudaErrorNotReady);
    std::vector<wh::Fields> fields;
    std::string error;
    EXPECT_FALSE(wh::MeasureFields(OneQuad(), samples, {}, fields, error));
    EXPECT_EQ(error, std::string("cudaGetLastError(): ") + cudaGetErrorString(cudaErrorNotReady));
    EXPECT_EQ(tc::LiveAllocations(), 0u);
    // A fault inside the kernel surfaces when waiting for it.
    tc::Reset();
    // The launch itself reports success, so the fault first shows at the wait on eb, as a launch
    // failure.
    tc::FaultNextLaunch();
    EXPECT_FALSE(wh::MeasureFields(OneQuad(), samples, {}, fields, error));
    EXPECT_EQ(error, std::string("cudaEventSynchronize(eb): ") + cudaGetErrorString(cudaErrorLaunchFailure));
    EXPECT_TRUE(fields.empty());
}

// A buffer that is not freed is lost to the device: the measure fails and says which
// call; the first failure of a call that failed already stays its error.
TEST_F(SurfaceMeasure, EachFailingCleanupCallFailsTheMeasure) {
    // Each buffer is freed in the order it was allocated, then both events are destroyed. The
    // doing text stays empty here.
    const FailingCall cases[] = {
        {Api::Free, 1, "cudaFree(dNodes)"}, {Api::Free, 2, "cudaFree(dTri)"},
        {Api::Free, 3, "cudaFree(dNz)"},    {Api::Free, 4, "cudaFree(dSmp)"},
        {Api::Free, 5, "cudaFree(dOut)"},   {Api::Free, 6, "cudaFree(dCnt)"},
        {Api::EventDestroy, 1, "cudaEventDestroy(ea)"}, {Api::EventDestroy, 2, "cudaEventDestroy(eb)"},
    };
    const std::vector<wh::Sample> samples = {MakeSample({0.5f, 0.5f, 0}, {0, 0, 1})};
    for (const FailingCall& c : cases) {
        tc::Reset();
        tc::FailCall(c.api, c.nth, cudaErrorInvalidValue);
        std::vector<wh::Fields> fields;
        std::string error;
        EXPECT_FALSE(wh::MeasureFields(OneQuad(), samples, {}, fields, error)) << c.text;
        EXPECT_EQ(error, std::string(c.text) + ": " + cudaGetErrorString(cudaErrorInvalidValue));
        EXPECT_TRUE(fields.empty()) << c.text;
        // Exactly one resource stays live, the one whose release failed, so every other release
        // was still tried after it.
        EXPECT_EQ(tc::LiveAllocations() + tc::LiveEvents(), 1u) << c.text << ": only what failed is left";
        // The leftover resource does not stop a fresh measure from succeeding.
        EXPECT_TRUE(wh::MeasureFields(OneQuad(), samples, {}, fields, error)) << c.text << ": " << error;
    }
    tc::Reset();
    // An upload fails first and then a free fails during cleanup. The error must keep the upload's
    // text.
    tc::FailCall(Api::Memcpy, 2, cudaErrorInvalidValue);
    tc::FailCall(Api::Free, 1, cudaErrorUnknown);
    std::vector<wh::Fields> fields;
    std::string error;
    EXPECT_FALSE(wh::MeasureFields(OneQuad(), samples, {}, fields, error));
    // rfind with position 0 tests whether the string starts with the prefix; the cleanup failure
    // must not overwrite the first error.
    EXPECT_EQ(error.rfind("cudaMemcpy(dTri, ", 0), 0u) << error;
}

// A fault that sticks fails every later call until the device is reset: it is told as
// it is, and the next measure finds a reset device.
TEST_F(SurfaceMeasure, AFaultThatSticksIsToldAndTheNextMeasureStartsAfresh) {
    const std::vector<wh::Sample> samples = {MakeSample({0.5f, 0.5f, 0}, {0, 0, 1})};
    std::vector<wh::Fields> fields;
    std::string error;
    // The injected launch fault sticks, so the measure must reset the device. That is counted as
    // exactly one reset, after which nothing is live and the next measure works.
    tc::FaultNextLaunch();
    EXPECT_FALSE(wh::MeasureFields(OneQuad(), samples, {}, fields, error));
    EXPECT_EQ(error, std::string("cudaEventSynchronize(eb): ") + cudaGetErrorString(cudaErrorLaunchFailure));
    EXPECT_EQ(tc::CallCount(Api::DeviceReset), 1u);
    EXPECT_EQ(tc::LiveAllocations() + tc::LiveEvents(), 0u);
    EXPECT_TRUE(wh::MeasureFields(OneQuad(), samples, {}, fields, error)) << error;

    // Met first at the device count, it is not a missing device.
    tc::FailCall(Api::GetDeviceCount, 1, cudaErrorLaunchFailure, /*sticky=*/true);
    EXPECT_FALSE(wh::MeasureFields(OneQuad(), samples, {}, fields, error));
    EXPECT_EQ(error, std::string("cudaGetDeviceCount(&deviceCount): ") + cudaGetErrorString(cudaErrorLaunchFailure));
    EXPECT_TRUE(wh::MeasureFields(OneQuad(), samples, {}, fields, error)) << error;
    EXPECT_EQ(tc::CallCount(Api::DeviceReset), 2u);

    // A failure that does not stick leaves the device, and what else lives on it, alone.
    void* other = nullptr;
    // An allocation made outside the measure; a reset would wipe it out.
    ASSERT_EQ(cudaMalloc(&other, 64), cudaSuccess);
    // The third allocation fails without sticking. The count of resets stays at 2, and the only
    // live allocation left is the outside one.
    tc::FailCall(Api::Malloc, 3, cudaErrorMemoryAllocation);
    EXPECT_FALSE(wh::MeasureFields(OneQuad(), samples, {}, fields, error));
    EXPECT_EQ(tc::CallCount(Api::DeviceReset), 2u);
    EXPECT_EQ(tc::LiveAllocations(), 1u);
    EXPECT_EQ(cudaFree(other), cudaSuccess);
}

TEST_F(SurfaceMeasure, SuccessReportsTimingsAndTheFlipLine) {
    std::vector<float> soup;
    // A 10 x 10 slab at z = 5 above a 100 x 100 ground at z = 0.
    AddFlat(soup, 0, 10, 0, 10, 5);
    AddFlat(soup, -50, 50, -50, 50, 0);
    // Underside of the slab, whose back faces the sky.
    const std::vector<wh::Sample> samples = {MakeSample({5, 5, 5}, {0, 0, -1}), MakeSample({20, 20, 0}, {0, 0, 1})};
    std::vector<wh::Fields> fields;
    std::string error;
    // Starting at -1 lets the test see that each timing was written.
    wh::MeasureTimings timings{-1, -1, -1};
    testing::internal::CaptureStderr();
    ASSERT_TRUE(wh::MeasureFields(soup, samples, {}, fields, error, &timings)) << error;
    const std::string err = testing::internal::GetCapturedStderr();
    // The flip summary goes to stderr and counts one of the two samples.
    EXPECT_EQ(err, "[wh] 1 of 2 samples flipped to their open side\n");
    EXPECT_GE(timings.sceneMs, 0.0);
    EXPECT_GE(timings.uploadMs, 0.0);
    EXPECT_GE(timings.kernelMs, 0.0);
    ASSERT_EQ(fields.size(), 2u);
    // The flipped sample is measured from its open side: side -1, a full sky view, and a height of
    // 5 above the ground.
    EXPECT_EQ(fields[0].side, -1.0f);
    EXPECT_EQ(fields[0].skyView, 1.0f);
    EXPECT_FLOAT_EQ(fields[0].height, 5.0f);
    EXPECT_EQ(fields[1].side, 1.0f);
    EXPECT_EQ(tc::LiveAllocations(), 0u);
    EXPECT_EQ(tc::LiveEvents(), 0u);
}

TEST_F(SurfaceMeasure, SceneCopyHoldsCornerAndEdgesInSlotOrder) {
    // A tilted triangle, a degenerate one and a trailing partial triangle (ignored).
    const std::vector<float> soup = {0, 0, 0, 2, 0, 0, 0, 2, 2,   //
                                     5, 5, 5, 6, 6, 6, 7, 7, 7,   //
                                     -1, 9, 3, 0, 9, 3, 0, 10, 3, //
                                     100, 100};
    wh::GpuScene scene;
    wh::PrepareGpuScene(soup, scene);
    ASSERT_EQ(scene.order.size(), 3u);
    ASSERT_EQ(scene.tri.size(), 9u);
    ASSERT_EQ(scene.nz.size(), 3u);
    ASSERT_FALSE(scene.nodes.empty());
    const float expectedNz[3] = {std::sqrt(0.5f), 0.0f, 1.0f};
    // order maps each slot to its soup triangle. tri holds three float4 per slot: the first
    // corner, then the edges to the second and third corners.
    for (size_t slot = 0; slot < 3; ++slot) {
        const float* c = soup.data() + 9 * scene.order[slot];
        const float4 a = scene.tri[3 * slot], e1 = scene.tri[3 * slot + 1], e2 = scene.tri[3 * slot + 2];
        EXPECT_EQ(a.x, c[0]);
        EXPECT_EQ(a.z, c[2]);
        EXPECT_EQ(e1.y, c[4] - c[1]);
        EXPECT_EQ(e2.z, c[8] - c[2]);
        EXPECT_EQ(a.w + e1.w + e2.w, 0.0f);
        EXPECT_NEAR(scene.nz[slot], expectedNz[scene.order[slot]], 1e-6f);
    }
    // The bounds take in the degenerate triangle, whose corner (7,7,7) sets max z, but not the
    // trailing floats. Min x of -1 and max y of 10 both come from triangle 2.
    EXPECT_EQ(scene.boundsMin[0], -1.0f);
    EXPECT_EQ(scene.boundsMin[2], 0.0f);
    EXPECT_EQ(scene.boundsMax[1], 10.0f);
    EXPECT_EQ(scene.boundsMax[2], 7.0f);
}

TEST_F(SurfaceMeasure, SunPathKeepsPositionsAboveTheHorizon) {
    struct Case {
        int steps;
        float tilt;
        int kept;
    };
    // Each case lists steps, tilt in degrees and how many positions are kept. Twenty steps keep
    // sixteen, and zero or negative steps give one position. A tilt of 90, or 89.5 with one step,
    // leaves nothing above the horizon.
    const Case cases[] = {{20, 0, 16}, {16, 0, 16}, {8, 40, 8}, {0, 0, 1}, {-3, 0, 1}, {6, 90, 0}, {1, 89.5f, 0}};
    for (const Case& c : cases) {
        wh::MeasureSettings s;
        s.sunSteps = c.steps;
        s.sunTilt = c.tilt;
        s.sunAzimuth = 30.0f;
        float sun[wh::kMaxSunDirections][4];
        const int n = wh::FillSunPath(s, sun);
        EXPECT_EQ(n, c.kept) << c.steps << " steps, tilt " << c.tilt;
        for (int i = 0; i < n; ++i) {
            // Every kept direction is a unit vector with z above 0.02, and its fourth component is
            // 1.
            EXPECT_NEAR(sun[i][0] * sun[i][0] + sun[i][1] * sun[i][1] + sun[i][2] * sun[i][2], 1.0f, 1e-5f);
            EXPECT_GT(sun[i][2], 0.02f);
            EXPECT_EQ(sun[i][3], 1.0f);
        }
    }
    // One step, no tilt: the sun stands overhead; two steps at azimuth 90 go from +y.
    wh::MeasureSettings s;
    s.sunSteps = 1;
    s.sunTilt = 0;
    float sun[wh::kMaxSunDirections][4];
    ASSERT_EQ(wh::FillSunPath(s, sun), 1);
    EXPECT_NEAR(sun[0][2], 1.0f, 1e-6f);
    s.sunSteps = 2;
    s.sunAzimuth = 90;
    // With two steps at azimuth 90, the positions lie on either side of the zenith: the first at y
    // = +sqrt(0.5) and the second at y = -sqrt(0.5), with x = 0.
    ASSERT_EQ(wh::FillSunPath(s, sun), 2);
    EXPECT_NEAR(sun[0][0], 0.0f, 1e-5f);
    EXPECT_NEAR(sun[0][1], std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(sun[1][1], -std::sqrt(0.5f), 1e-5f);
}

TEST_F(SurfaceMeasure, OpenRoofSeesTheSky) {
    std::vector<float> soup;
    // A lone 10 x 10 roof with an upward sample at its centre. With nothing around it, the sky
    // view and open are 1, and streaks, shelter, drop and height are all 0.
    AddFlat(soup, 0, 10, 0, 10, 0);
    const std::vector<wh::Sample> samples = {MakeSample({5, 5, 0}, {0, 0, 1})};
    const wh::Fields f = Measure(soup, samples)[0];
    EXPECT_EQ(f.skyView, 1.0f);
    EXPECT_EQ(f.open, 1.0f);
    EXPECT_GT(f.rain, 0.93f);
    EXPECT_LE(f.rain, 1.0f);
    EXPECT_GT(f.sun, 0.3f);
    EXPECT_EQ(f.streaks, 0.0f);
    EXPECT_EQ(f.sheltered, 0.0f);
    EXPECT_EQ(f.drop, 0.0f);
    EXPECT_EQ(f.height, 0.0f);
    EXPECT_EQ(f.side, 1.0f);
    // A sun path tilted flat onto the horizon leaves no sun.
    wh::MeasureSettings flat;
    flat.sunTilt = 90.0f;
    EXPECT_EQ(Measure(soup, samples, flat)[0].sun, 0.0f);
    // Ray counts below 1 are measured as 1.
    wh::MeasureSettings none;
    // Zero and negative ray counts still give a sky view of 1 and most of the rain.
    none.skyRays = 0;
    none.rainRays = -4;
    const wh::Fields g = Measure(soup, samples, none)[0];
    EXPECT_EQ(g.skyView, 1.0f);
    EXPECT_GT(g.rain, 0.9f);
}

// A building face at x = 0 (facing +x) with a wall sample 5 m up.
std::vector<float> Building() {
    std::vector<float> soup;
    // The box's +x face at x = 0 spans y from -5 to 5 and z from 0 to 10.
    AddBox(soup, -4, 0, -5, 5, 0, 10);
    return soup;
}

TEST_F(SurfaceMeasure, SillStreaksTheWallBelowItAndAnOverhangShelters) {
    struct Case {
        const char* what;
        float roofZ;  // 0: no roof
        float streaks;
        float sheltered;
    };
    // The expected streak value for this sill is exp(-2 * 0.3 / 4) = exp(-0.15), about 0.861.
    const float sill = std::exp(-2.0f * 0.3f / 4.0f);
    const Case cases[] = {
        {"sill only", 0, sill, 0},
        {"overhang 11 m above the far probe", 16, 0, 1},
        {"overhang beyond three reaches", 18, sill, 0},
    };
    for (const Case& c : cases) {
        std::vector<float> soup = Building();
        // A ledge 0.3 wide, 0.3 above the sample at z = 5, projecting 0.3 from the wall.
        AddFlat(soup, 0, 0.3f, -1, 1, 5.3f);  // projects less than the far offset
        // The roof reaches from x = -4 to x = 2, 2 beyond the wall. At z = 16 it removes the
        // streaks and shelters the sample; at z = 18 it has no effect.
        if (c.roofZ > 0) AddFlat(soup, -4, 2, -5, 5, c.roofZ);
        const wh::Fields f = Measure(soup, {MakeSample({0, 0, 5}, {1, 0, 0})})[0];
        EXPECT_NEAR(f.streaks, c.streaks, 1e-4f) << c.what;
        EXPECT_EQ(f.sheltered, c.sheltered) << c.what;
        EXPECT_EQ(f.side, 1.0f) << c.what;
    }
    // No ledge: no streaks.
    const wh::Fields bare = Measure(Building(), {MakeSample({0, 0, 5}, {1, 0, 0})})[0];
    EXPECT_EQ(bare.streaks, 0.0f);
    EXPECT_EQ(bare.sheltered, 0.0f);
    EXPECT_NEAR(bare.skyView, 0.5f, 0.2f);  // half the hemisphere looks down at the ground
}

TEST_F(SurfaceMeasure, DropReachesTheFloorOrGroundBelowUpToTheCap) {
    struct Case {
        const char* what;
        float sampleZ;
        // With nothing below, the drop equals the sample's height (3). A flat floor at 1.5 stops
        // the drop, a steep face there does not, and an 80 m height is capped at a drop of 50.
        int below;  // 0 nothing, 1 a floor at 1.5 m, 2 a steep face at 1.5 m
        float towerTop;
        float drop;
    };
    const Case cases[] = {
        {"ground 3 m below", 3, 0, 10, 3},
        {"floor at 1.5 m", 3, 1, 10, 1.5f},
        {"steep face at 1.5 m is passed", 3, 2, 10, 3},
        {"80 m of free fall", 80, 0, 100, 50},
    };
    for (const Case& c : cases) {
        std::vector<float> soup;
        AddBox(soup, -4, 0, -5, 5, 0, c.towerTop);
        if (c.below == 1) AddFlat(soup, 0, 2, -1, 1, 1.5f);
        if (c.below == 2) AddQuad(soup, {0, -1, 1.5f}, {1, -1, 3.5f}, {1, 1, 3.5f}, {0, 1, 1.5f});
        const wh::Fields f = Measure(soup, {MakeSample({0, 0, c.sampleZ}, {1, 0, 0})})[0];
        EXPECT_NEAR(f.drop, c.drop, 1e-3f) << c.what;
        EXPECT_FLOAT_EQ(f.height, c.sampleZ) << c.what;
    }
}

TEST_F(SurfaceMeasure, ResultsDoNotDependOnTheSceneUnits) {
    std::vector<float> soup = Building();
    AddFlat(soup, 0, 0.3f, -1, 1, 5.3f);
    const std::vector<wh::Sample> metres = {MakeSample({0, 0, 5}, {1, 0, 0}), MakeSample({0, 2, 3}, {1, 0, 0}),
                                            MakeSample({-2, 0, 10}, {0, 0, 1})};
    // The scene and samples are scaled by 100 with unitsPerMetre = 100. Lengths must come out the
    // same, so drop and height are reported in metres whatever the scene units.
    std::vector<wh::Sample> centimetres = metres;
    for (wh::Sample& s : centimetres)
        for (float& v : s.position) v *= 100.0f;
    wh::MeasureSettings cm;
    cm.unitsPerMetre = 100.0f;
    const std::vector<wh::Fields> a = Measure(soup, metres);
    const std::vector<wh::Fields> b = Measure(whtest::Scaled(soup, 100.0f), centimetres, cm);
    for (size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(a[i].streaks, b[i].streaks, 1e-3f);
        EXPECT_EQ(a[i].sheltered, b[i].sheltered);
        EXPECT_NEAR(a[i].drop, b[i].drop, 1e-3f);
        EXPECT_NEAR(a[i].height, b[i].height, 1e-3f);
        EXPECT_EQ(a[i].side, b[i].side);
        // Ray jitter follows the position bits, so the sky estimates agree only roughly.
        EXPECT_NEAR(a[i].skyView, b[i].skyView, 0.15f);
        EXPECT_NEAR(a[i].sun, b[i].sun, 0.15f);
    }
}

TEST_F(SurfaceMeasure, EqualSeedsGiveEqualFieldsOnAnyThreadCount) {
    std::vector<float> soup = Building();
    // Adds a small box beside the building and a roof strip at z = 7, so that the samples see
    // varied occluders.
    AddBox(soup, 3, 5, -2, 2, 0, 3);
    AddFlat(soup, -1, 1, -5, 5, 7);
    std::vector<wh::Sample> samples;
    // A density of 1.5 per square metre gives over 300 samples, enough for several blocks of the
    // kernel.
    wh::ScatterSurfaceSamples(soup, 1.0f, 1.5f, samples, 0.01f);
    ASSERT_GT(samples.size(), 300u);  // several blocks
    // A launch with one thread, then a launch with thread count 0, must give byte-identical
    // fields.
    tc::SetLaunchThreads(1);
    const std::vector<wh::Fields> one = Measure(soup, samples);
    tc::SetLaunchThreads(0);
    const std::vector<wh::Fields> all = Measure(soup, samples);
    ASSERT_EQ(one.size(), all.size());
    EXPECT_EQ(std::memcmp(one.data(), all.data(), one.size() * sizeof(wh::Fields)), 0);
    wh::MeasureSettings other;
    // Changing only the seed must change some field bytes, so the ray jitter follows the seed.
    other.seed = 2;
    const std::vector<wh::Fields> reseeded = Measure(soup, samples, other);
    EXPECT_NE(std::memcmp(one.data(), reseeded.data(), one.size() * sizeof(wh::Fields)), 0);
}

}  // namespace
