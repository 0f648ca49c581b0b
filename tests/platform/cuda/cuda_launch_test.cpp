/*
 * Runs test kernels through the emulation's launch path with 1, 0 and 7 launch threads. The
 * parameterised tests check that every grid thread runs exactly once, that atomics stay exact
 * across blocks and that each thread gets its own by-value arguments. A second, unparameterised
 * fixture checks which grid and block shapes are rejected, how a kernel fault surfaces and sticks,
 * and how an injected launch failure is reported. Both fixtures reset the test controls around
 * each test.
 */
#include "platform/cuda/cuda_test_control.h"
#include "tests/platform/cuda/test_kernels.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

namespace tc = cpu::testcontrol;

class CudaLaunch : public ::testing::TestWithParam<unsigned> {
protected:
    void SetUp() override {
        tc::Reset();
        // Set only after Reset has cleared the previous test's state.
        tc::SetLaunchThreads(GetParam());
    }
    void TearDown() override { tc::Reset(); }

    // Device buffer of n zeroed counters.
    unsigned* Counters(size_t n) {
        unsigned* d = nullptr;
        EXPECT_EQ(cudaMalloc(&d, n * sizeof(unsigned)), cudaSuccess);
        EXPECT_EQ(cudaMemset(d, 0, n * sizeof(unsigned)), cudaSuccess);
        return d;
    }
    std::vector<unsigned> Read(const unsigned* d, size_t n) {
        std::vector<unsigned> h(n);
        EXPECT_EQ(cudaMemcpy(h.data(), d, n * sizeof(unsigned), cudaMemcpyDeviceToHost), cudaSuccess);
        return h;
    }
};

TEST_P(CudaLaunch, EveryThreadOfTheGridRunsOnceWithConsistentBuiltIns) {
    struct Shape {
        dim3 grid, block;
    };
    const Shape shapes[] = {
        {dim3(1), dim3(1)},          {dim3(7), dim3(128)},          {dim3(3, 5, 2), dim3(4, 2, 3)},
        {dim3(2, 1, 9), dim3(1, 32, 1)}, {dim3(100), dim3(1024)},   {dim3(1, 1, 1), dim3(8, 8, 16)},
    };
    // A second launch of a small grid hands its blocks out in the order the first one
    // measured: still every thread once.
    for (int round = 0; round < 2; ++round)
        for (const Shape& s : shapes) {
            // The thread count is the product of all six dimensions: for grid 3x5x2 and block
            // 4x2x3, 30 * 24 = 720.
            const size_t n = size_t(s.grid.x) * s.grid.y * s.grid.z * s.block.x * s.block.y * s.block.z;
            unsigned* hits = Counters(n);
            // One more counter, which must still read zero after the launch.
            unsigned* bad = Counters(1);
            cudatest::LaunchCover(s.grid, s.block, hits, bad);
            EXPECT_EQ(cudaGetLastError(), cudaSuccess);
            EXPECT_EQ(Read(bad, 1)[0], 0u);
            const std::vector<unsigned> h = Read(hits, n);
            size_t wrong = 0;
            // Counts counters that were hit zero times or more than once.
            for (unsigned v : h) wrong += v != 1;
            EXPECT_EQ(wrong, 0u) << "round " << round << ", grid " << s.grid.x << "x" << s.grid.y << "x" << s.grid.z;
            cudaFree(hits);
            cudaFree(bad);
        }
}

TEST_P(CudaLaunch, AtomicsAreExactUnderManyBlocks) {
    unsigned* counter = Counters(1);
    // Both launches add to the same counter: 4096 * 128 = 524288 plus 17 * 3 * 25 = 1275, for
    // 525563.
    cudatest::LaunchCount(dim3(4096), dim3(128), counter);
    cudatest::LaunchCount(dim3(17, 3), dim3(5, 5), counter);
    EXPECT_EQ(cudaGetLastError(), cudaSuccess);
    EXPECT_EQ(Read(counter, 1)[0], 4096u * 128u + 17u * 3u * 25u);
}

TEST_P(CudaLaunch, EachThreadGetsItsOwnCopyOfByValueArguments) {
    cudatest::BigParams p{};
    for (int i = 0; i < 100; ++i) p.values[i] = static_cast<float>(i);
    p.marker = 5;
    // 6 blocks of 50 threads give 300 outputs, and output i must be values[i % 100] + marker; for
    // i = 250 that is 50 + 5 = 55.
    const unsigned blocks = 6, threads = 50;
    float* out = nullptr;
    ASSERT_EQ(cudaMalloc(&out, blocks * threads * sizeof(float)), cudaSuccess);
    cudatest::LaunchParams(blocks, threads, p, out);
    std::vector<float> h(blocks * threads);
    ASSERT_EQ(cudaMemcpy(h.data(), out, h.size() * sizeof(float), cudaMemcpyDeviceToHost), cudaSuccess);
    for (unsigned i = 0; i < h.size(); ++i) ASSERT_EQ(h[i], static_cast<float>(i % 100 + 5)) << i;
    // The host's copy of the arguments is unchanged after the launch.
    EXPECT_EQ(p.marker, 5);
    cudaFree(out);
}

// Every TEST_P above runs once for each of these launch thread counts.
INSTANTIATE_TEST_SUITE_P(Threads, CudaLaunch, ::testing::Values(1u, 0u, 7u));

class CudaLaunchErrors : public ::testing::Test {
protected:
    void SetUp() override { tc::Reset(); }
    void TearDown() override { tc::Reset(); }
};

TEST_F(CudaLaunchErrors, BadConfigurationsAreReportedAndDoNotRun) {
    struct Case {
        dim3 grid, block;
    };
    // Each shape breaks one limit: more than 1024 threads per block (33 * 32 = 1056), block x or y
    // over 1024, block z over 64, a zero dimension, or grid y or z over 65535.
    const Case cases[] = {
        {dim3(1), dim3(1025)},        {dim3(1), dim3(33, 32)},        {dim3(1), dim3(1, 1, 65)},
        {dim3(1), dim3(1, 1025, 1)},  {dim3(0), dim3(32)},            {dim3(4, 0), dim3(32)},
        {dim3(1), dim3(0)},           {dim3(1, 65536), dim3(1)},      {dim3(1, 1, 65536), dim3(1)},
    };
    unsigned* counter = nullptr;
    ASSERT_EQ(cudaMalloc(&counter, sizeof(unsigned)), cudaSuccess);
    ASSERT_EQ(cudaMemset(counter, 0, sizeof(unsigned)), cudaSuccess);
    for (const Case& c : cases) {
        cudatest::LaunchCount(c.grid, c.block, counter);
        EXPECT_EQ(cudaGetLastError(), cudaErrorInvalidConfiguration)
            << c.grid.x << "x" << c.grid.y << "x" << c.grid.z << " / " << c.block.x << "x" << c.block.y << "x"
            << c.block.z;
        // A configuration error is returned once and then cleared; it is not sticky.
        EXPECT_EQ(cudaGetLastError(), cudaSuccess);  // read once, then cleared; not sticky
    }
    // The limits themselves are fine.
    cudatest::LaunchCount(dim3(1), dim3(1024), counter);
    cudatest::LaunchCount(dim3(1), dim3(1, 16, 64), counter);
    EXPECT_EQ(cudaGetLastError(), cudaSuccess);
    unsigned h = 0;
    ASSERT_EQ(cudaMemcpy(&h, counter, sizeof h, cudaMemcpyDeviceToHost), cudaSuccess);
    // Only the two launches at the limits (1024 threads each) ran, so none of the rejected ones
    // added to the counter.
    EXPECT_EQ(h, 2048u);
    cudaFree(counter);
}

TEST_F(CudaLaunchErrors, KernelFaultSurfacesAtTheNextSynchronisingCallAndSticks) {
    unsigned* counter = nullptr;
    ASSERT_EQ(cudaMalloc(&counter, sizeof(unsigned)), cudaSuccess);
    cudaEvent_t e = nullptr;
    ASSERT_EQ(cudaEventCreate(&e), cudaSuccess);
    // The launch itself reports success; the fault first appears at the next synchronising call.
    tc::FaultNextLaunch();
    cudatest::LaunchCount(dim3(2), dim3(2), counter);
    EXPECT_EQ(cudaGetLastError(), cudaSuccess);  // launching itself succeeded
    EXPECT_EQ(cudaEventRecord(e), cudaSuccess);
    EXPECT_EQ(cudaEventSynchronize(e), cudaErrorLaunchFailure);
    unsigned h = 0;
    // From then on the fault sticks: copies fail and reading the error does not clear it. Only
    // Reset clears it, freeing the counter and event too.
    EXPECT_EQ(cudaMemcpy(&h, counter, sizeof h, cudaMemcpyDeviceToHost), cudaErrorLaunchFailure);
    EXPECT_EQ(cudaGetLastError(), cudaErrorLaunchFailure);
    EXPECT_EQ(cudaGetLastError(), cudaErrorLaunchFailure);
    tc::Reset();
    EXPECT_EQ(cudaGetLastError(), cudaSuccess);
    EXPECT_EQ(tc::LiveAllocations(), 0u);
    EXPECT_EQ(tc::LiveEvents(), 0u);
}

TEST_F(CudaLaunchErrors, InjectedLaunchFailureIsTheLastError) {
    unsigned* counter = nullptr;
    ASSERT_EQ(cudaMalloc(&counter, sizeof(unsigned)), cudaSuccess);
    ASSERT_EQ(cudaMemset(counter, 0, sizeof(unsigned)), cudaSuccess);
    // Only the second launch fails. The first ran its 3 threads, so the counter stays at 3, and
    // the failed launch is still counted as a call.
    tc::FailCall(cpu::Api::Launch, 2, cudaErrorLaunchFailure);
    cudatest::LaunchCount(dim3(1), dim3(3), counter);
    EXPECT_EQ(cudaGetLastError(), cudaSuccess);
    cudatest::LaunchCount(dim3(1), dim3(3), counter);
    EXPECT_EQ(cudaGetLastError(), cudaErrorLaunchFailure);
    unsigned h = 0;
    ASSERT_EQ(cudaMemcpy(&h, counter, sizeof h, cudaMemcpyDeviceToHost), cudaSuccess);
    EXPECT_EQ(h, 3u);
    EXPECT_EQ(tc::CallCount(cpu::Api::Launch), 2u);
    cudaFree(counter);
}

}  // namespace
