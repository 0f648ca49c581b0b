/*
 * Tests a CPU emulation of the CUDA runtime through the public calls and the cpu::testcontrol
 * hooks. Memory calls are checked against a table of live allocations under a settable device
 * memory limit; events take host clock times; the last error is per thread, cleared by reading
 * unless sticky. Controls inject failures on the nth call of an API, set device count, name and
 * memory, and report counts of calls, allocations and events. The fixture resets all of this
 * before and after each test, so failures, sticky errors and allocations cannot leak between
 * tests.
 */
#include "platform/cuda/cuda_test_control.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

namespace tc = cpu::testcontrol;
using cpu::Api;

// Records that cross to the device must have the device's layout in both builds.
static_assert(sizeof(float4) == 16 && alignof(float4) == 16);
// float3, dim3 and uint3 are 12 bytes with no padding, so arrays of them pack as they do on the
// device.
static_assert(sizeof(float2) == 8 && alignof(float2) == 8);
static_assert(sizeof(float3) == 12 && sizeof(uchar4) == 4 && sizeof(uint3) == 12 && sizeof(dim3) == 12);

class CudaCpu : public ::testing::Test {
protected:
    // Reset frees whatever the test left allocated and clears call counts, injected failures and
    // errors.
    void SetUp() override { tc::Reset(); }
    void TearDown() override { tc::Reset(); }
};

TEST_F(CudaCpu, MemcpyAndMemsetAreCheckedAgainstLiveAllocations) {
    char* d = nullptr;
    ASSERT_EQ(cudaMalloc(&d, 64), cudaSuccess);
    ASSERT_NE(d, nullptr);
    // Allocations are aligned to 256 bytes.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(d) % 256, 0u);
    char host[128] = {};
    int unrelated = 0;
    struct Case {
        const char* what;
        void* dev;
        size_t count;
        cudaError_t expected;
    };
    // A range must lie wholly inside one live allocation: d + 1 with 64 bytes reaches d + 65, one
    // byte past the 64-byte block. Stack addresses and null are rejected. A zero count on a live
    // pointer succeeds.
    const Case cases[] = {
        {"whole", d, 64, cudaSuccess},
        {"interior", d + 10, 54, cudaSuccess},
        {"one past the end", d + 1, 64, cudaErrorInvalidValue},
        {"too long", d, 65, cudaErrorInvalidValue},
        {"starts at the end", d + 64, 1, cudaErrorInvalidValue},
        {"host pointer", &unrelated, sizeof unrelated, cudaErrorInvalidValue},
        {"null", nullptr, 4, cudaErrorInvalidValue},
        {"nothing to copy", d, 0, cudaSuccess},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cudaMemcpy(c.dev, host, c.count, cudaMemcpyHostToDevice), c.expected) << c.what << " H2D";
        EXPECT_EQ(cudaMemcpy(host, c.dev, c.count, cudaMemcpyDeviceToHost), c.expected) << c.what << " D2H";
        EXPECT_EQ(cudaMemset(c.dev, 0, c.count), c.expected) << c.what << " memset";
        // Clears the error left by the failing cases so it cannot carry into the next one.
        cudaGetLastError();
    }
    // Data makes the round trip.
    char pattern[64];
    for (int i = 0; i < 64; ++i) pattern[i] = static_cast<char>(i * 3);
    ASSERT_EQ(cudaMemcpy(d, pattern, 64, cudaMemcpyHostToDevice), cudaSuccess);
    // Overwrites the last four bytes, so only the first 60 must still match the pattern and byte
    // 63 must read 7.
    ASSERT_EQ(cudaMemset(d + 60, 7, 4), cudaSuccess);
    char back[64];
    ASSERT_EQ(cudaMemcpy(back, d, 64, cudaMemcpyDeviceToHost), cudaSuccess);
    EXPECT_EQ(std::memcmp(back, pattern, 60), 0);
    EXPECT_EQ(back[63], 7);
    EXPECT_EQ(cudaFree(d), cudaSuccess);
    // A freed buffer is no longer device memory.
    EXPECT_EQ(cudaMemcpy(host, d, 4, cudaMemcpyDeviceToHost), cudaErrorInvalidValue);
}

TEST_F(CudaCpu, FreeAcceptsNullAndRejectsUnknownPointers) {
    // Null is accepted as a no-op, while an address that never came from cudaMalloc fails and also
    // sets the last error.
    EXPECT_EQ(cudaFree(nullptr), cudaSuccess);
    int local = 0;
    EXPECT_EQ(cudaFree(&local), cudaErrorInvalidValue);
    EXPECT_EQ(cudaGetLastError(), cudaErrorInvalidValue);
    char* d = nullptr;
    ASSERT_EQ(cudaMalloc(&d, 100), cudaSuccess);
    // A pointer into the middle of a block is rejected and leaves the block alive: still one
    // allocation of 100 bytes.
    EXPECT_EQ(cudaFree(d + 4), cudaErrorInvalidValue);
    EXPECT_EQ(tc::LiveAllocations(), 1u);
    EXPECT_EQ(tc::LiveBytes(), 100u);
    EXPECT_EQ(cudaFree(d), cudaSuccess);
    // A second free of the same block fails, because the first removed it from the table.
    EXPECT_EQ(cudaFree(d), cudaErrorInvalidValue);
    EXPECT_EQ(tc::LiveAllocations(), 0u);
    EXPECT_EQ(tc::LiveBytes(), 0u);
    void* empty = &local;
    // A zero-byte request succeeds and writes null over the previous value of the out pointer.
    EXPECT_EQ(cudaMalloc(&empty, 0), cudaSuccess);
    EXPECT_EQ(empty, nullptr);
}

TEST_F(CudaCpu, DeviceMemoryLimitsLiveBytes) {
    tc::SetDeviceMemory(1000);
    void* a = nullptr;
    void* b = nullptr;
    ASSERT_EQ(cudaMalloc(&a, 600), cudaSuccess);
    // 600 + 600 exceeds the 1000-byte limit: the call fails, nulls the out pointer and leaves the
    // error as the last error.
    EXPECT_EQ(cudaMalloc(&b, 600), cudaErrorMemoryAllocation);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(cudaGetErrorString(cudaGetLastError()), cudaGetErrorString(cudaErrorMemoryAllocation));
    ASSERT_EQ(cudaFree(a), cudaSuccess);
    // After the first block is freed, a request for exactly the whole limit fits.
    ASSERT_EQ(cudaMalloc(&b, 1000), cudaSuccess);
    EXPECT_EQ(cudaFree(b), cudaSuccess);
    cudaDeviceProp prop{};
    ASSERT_EQ(cudaGetDeviceProperties(&prop, 0), cudaSuccess);
    // The reported global memory is the limit set above.
    EXPECT_EQ(prop.totalGlobalMem, 1000u);
}

TEST_F(CudaCpu, EventsTimeOnTheHostClock) {
    cudaEvent_t a = nullptr, b = nullptr;
    ASSERT_EQ(cudaEventCreate(&a), cudaSuccess);
    ASSERT_EQ(cudaEventCreate(&b), cudaSuccess);
    EXPECT_EQ(tc::LiveEvents(), 2u);
    float ms = -1.0f;
    // Before either event is recorded, elapsed time is refused with an invalid handle and ms is
    // left unset.
    EXPECT_EQ(cudaEventElapsedTime(&ms, a, b), cudaErrorInvalidResourceHandle);  // never recorded
    ASSERT_EQ(cudaEventRecord(a), cudaSuccess);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(cudaEventRecord(b), cudaSuccess);
    ASSERT_EQ(cudaEventSynchronize(b), cudaSuccess);
    ASSERT_EQ(cudaEventElapsedTime(&ms, a, b), cudaSuccess);
    EXPECT_GE(ms, 4.0f);
    EXPECT_EQ(cudaEventDestroy(a), cudaSuccess);
    // A destroyed event is rejected by both destroy and record, and the live count falls to zero
    // only after both events go.
    EXPECT_EQ(cudaEventDestroy(a), cudaErrorInvalidResourceHandle);
    EXPECT_EQ(cudaEventRecord(a), cudaErrorInvalidResourceHandle);
    EXPECT_EQ(cudaEventDestroy(b), cudaSuccess);
    EXPECT_EQ(tc::LiveEvents(), 0u);
}

TEST_F(CudaCpu, LastErrorIsPerThreadAndClearedByReading) {
    // Address 16 is not an allocation, so the failure sets this thread's last error.
    EXPECT_EQ(cudaFree(reinterpret_cast<void*>(16)), cudaErrorInvalidValue);
    cudaError_t other = cudaErrorUnknown;
    // Another thread sees success, so the error is per thread.
    std::thread t([&] { other = cudaGetLastError(); });
    t.join();
    EXPECT_EQ(other, cudaSuccess);
    // Peek leaves the error in place; the first Get returns and clears it.
    EXPECT_EQ(cudaPeekAtLastError(), cudaErrorInvalidValue);
    EXPECT_EQ(cudaGetLastError(), cudaErrorInvalidValue);
    EXPECT_EQ(cudaGetLastError(), cudaSuccess);
}

TEST_F(CudaCpu, InjectedFailuresHitTheNthCallOnceOrStick) {
    void* p[4] = {};
    // Only the third Malloc fails, and only once. The fourth succeeds without clearing the stored
    // error. The call count includes the failed call, and the three successful blocks stay live.
    tc::FailCall(Api::Malloc, 3, cudaErrorMemoryAllocation);
    EXPECT_EQ(cudaMalloc(&p[0], 8), cudaSuccess);
    EXPECT_EQ(cudaMalloc(&p[1], 8), cudaSuccess);
    EXPECT_EQ(cudaMalloc(&p[2], 8), cudaErrorMemoryAllocation);
    EXPECT_EQ(p[2], nullptr);
    EXPECT_EQ(cudaMalloc(&p[3], 8), cudaSuccess);
    EXPECT_EQ(cudaGetLastError(), cudaErrorMemoryAllocation);
    EXPECT_EQ(cudaGetLastError(), cudaSuccess);
    EXPECT_EQ(tc::CallCount(Api::Malloc), 4u);
    EXPECT_EQ(tc::LiveAllocations(), 3u);

    // Sticky: every later call fails with it, and reading does not clear it.
    tc::FailCall(Api::Memset, 1, cudaErrorLaunchFailure, /*sticky=*/true);
    EXPECT_EQ(cudaMemset(p[0], 0, 8), cudaErrorLaunchFailure);
    EXPECT_EQ(cudaFree(p[0]), cudaErrorLaunchFailure);
    int count = 0;
    EXPECT_EQ(cudaGetDeviceCount(&count), cudaErrorLaunchFailure);
    EXPECT_EQ(cudaGetLastError(), cudaErrorLaunchFailure);
    EXPECT_EQ(cudaGetLastError(), cudaErrorLaunchFailure);
    // The sticky failure also stopped cudaFree, so p[0], p[1] and p[3] are still live until Reset
    // frees them. Reset also zeroes call counts, and the device count returns to 1.
    tc::Reset();  // also frees what the sticky error kept alive
    EXPECT_EQ(tc::LiveAllocations(), 0u);
    EXPECT_EQ(tc::TotalCallCount(), 0u);
    EXPECT_EQ(cudaGetLastError(), cudaSuccess);
    EXPECT_EQ(cudaGetDeviceCount(&count), cudaSuccess);
    EXPECT_EQ(count, 1);
}

TEST_F(CudaCpu, DeviceResetFreesEverythingAndClearsAStickyError) {
    void* p = nullptr;
    ASSERT_EQ(cudaMalloc(&p, 64), cudaSuccess);
    cudaEvent_t e = nullptr;
    ASSERT_EQ(cudaEventCreate(&e), cudaSuccess);
    tc::FailCall(Api::Memset, 1, cudaErrorLaunchFailure, /*sticky=*/true);
    EXPECT_EQ(cudaMemset(p, 0, 8), cudaErrorLaunchFailure);
    // The sticky error also blocks this free, so the block is still live when the reset runs.
    EXPECT_EQ(cudaFree(p), cudaErrorLaunchFailure);

    // A device reset frees every allocation and event, clears the sticky error and is itself
    // counted as a call.
    EXPECT_EQ(cudaDeviceReset(), cudaSuccess);
    EXPECT_EQ(tc::CallCount(Api::DeviceReset), 1u);
    EXPECT_EQ(tc::LiveAllocations(), 0u);
    EXPECT_EQ(tc::LiveEvents(), 0u);
    EXPECT_EQ(cudaPeekAtLastError(), cudaSuccess);
    EXPECT_EQ(cudaMalloc(&p, 64), cudaSuccess);
    EXPECT_EQ(cudaFree(p), cudaSuccess);
    // A reset can itself be made to fail.
    tc::FailCall(Api::DeviceReset, 1, cudaErrorUnknown);
    EXPECT_EQ(cudaDeviceReset(), cudaErrorUnknown);
}

TEST_F(CudaCpu, DeviceCountAndPropertiesFollowTheControls) {
    int count = -1;
    tc::SetDeviceCount(0);
    // With no devices, the count is still written as 0 and selecting device 0 fails.
    EXPECT_EQ(cudaGetDeviceCount(&count), cudaErrorNoDevice);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(cudaSetDevice(0), cudaErrorNoDevice);
    tc::SetDeviceCount(2);
    tc::SetDeviceCountError(cudaErrorUnknown);
    EXPECT_EQ(cudaGetDeviceCount(&count), cudaErrorUnknown);
    // Setting the count again clears the error set by SetDeviceCountError, as the next call's
    // success shows.
    tc::SetDeviceCount(2);
    EXPECT_EQ(cudaGetDeviceCount(&count), cudaSuccess);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(cudaSetDevice(1), cudaSuccess);
    EXPECT_EQ(tc::CurrentDevice(), 1);
    // Device ids run from 0 to count - 1, so 2 is out of range for two devices.
    EXPECT_EQ(cudaSetDevice(2), cudaErrorInvalidDevice);
    tc::SetDeviceName("Test board");
    // 3 << 30 is 3 GiB, which needs size_t; int would overflow.
    tc::SetDeviceMemory(size_t(3) << 30);
    cudaDeviceProp prop{};
    ASSERT_EQ(cudaGetDeviceProperties(&prop, 1), cudaSuccess);
    EXPECT_STREQ(prop.name, "Test board");
    EXPECT_EQ(prop.totalGlobalMem, size_t(3) << 30);
    EXPECT_EQ(cudaGetDeviceProperties(&prop, 5), cudaErrorInvalidDevice);
    EXPECT_EQ(cudaDeviceSetLimit(cudaLimitStackSize, 8192), cudaSuccess);
    EXPECT_EQ(tc::Limit(cudaLimitStackSize), 8192u);
    EXPECT_EQ(cudaDeviceSynchronize(), cudaSuccess);
    // Clears the error left by the failing calls above.
    cudaGetLastError();
}

TEST_F(CudaCpu, ErrorStringsAreFixedAndDistinct) {
    const cudaError_t codes[] = {cudaSuccess,       cudaErrorInvalidValue,          cudaErrorMemoryAllocation,
                                 cudaErrorInvalidConfiguration, cudaErrorNoDevice, cudaErrorInvalidDevice,
                                 cudaErrorInvalidResourceHandle, cudaErrorNotReady, cudaErrorLaunchFailure,
                                 cudaErrorUnknown};
    // Checks each of the 45 pairs of the ten codes.
    for (size_t i = 0; i < std::size(codes); ++i)
        for (size_t j = i + 1; j < std::size(codes); ++j)
            EXPECT_STRNE(cudaGetErrorString(codes[i]), cudaGetErrorString(codes[j]));
    EXPECT_STREQ(cudaGetErrorString(cudaErrorMemoryAllocation), "out of memory");
}

TEST_F(CudaCpu, BitCastsRoundTrip) {
    // IEEE 754 single precision: 1.0f has the bits 0x3F800000 and 0xC0000000 is -2.0f; the int
    // round trip keeps -7's bits.
    EXPECT_EQ(__float_as_uint(1.0f), 0x3F800000u);
    EXPECT_EQ(__uint_as_float(0xC0000000u), -2.0f);
    EXPECT_EQ(__float_as_int(__int_as_float(-7)), -7);
}

}  // namespace
