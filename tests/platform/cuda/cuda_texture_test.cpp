/*
 * Checks a simulated CUDA runtime's texture path: arrays, copies into them, texture objects, and
 * fetches made both on the host with tex2D/tex3D and from kernels. The fixture resets the test
 * controls before and after each test, so registry counts, injected failures, the memory ceiling
 * and id recycling never carry from one test to the next. Most tests build a texture through
 * Texture, fetch at chosen coordinates and compare the result with filtering worked out by hand.
 * The registry counters (LiveArrays, LiveArrayBytes, LiveTextures, DeferredReleases) show when
 * handles leave the runtime and when their memory goes, which is later while a launch that may
 * read them is still running.
 */
#include "platform/cuda/cuda_test_control.h"
#include "tests/common/guarded_wait.h"
#include "tests/platform/cuda/test_kernels.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

namespace tc = cpu::testcontrol;
using cpu::Api;

class CudaTexture : public ::testing::Test {
protected:
    void SetUp() override { tc::Reset(); }
    void TearDown() override { tc::Reset(); }

    // Builds a texture object over the whole array with one address mode on every axis; 2D arrays
    // simply never use the third. Filtering is linear unless a caller asks otherwise.
    cudaTextureObject_t Texture(cudaArray_t array, cudaTextureAddressMode mode, cudaTextureReadMode read,
                                bool normalisedCoords, cudaTextureFilterMode filter = cudaFilterModeLinear) {
        cudaResourceDesc res{};
        res.resType = cudaResourceTypeArray;
        res.res.array.array = array;
        cudaTextureDesc desc{};
        desc.addressMode[0] = desc.addressMode[1] = desc.addressMode[2] = mode;
        desc.filterMode = filter;
        desc.readMode = read;
        desc.normalizedCoords = normalisedCoords ? 1 : 0;
        cudaTextureObject_t tex = 0;
        // EXPECT rather than ASSERT, since gtest's ASSERT macros only work in functions returning
        // void; on failure the returned handle stays 0.
        EXPECT_EQ(cudaCreateTextureObject(&tex, &res, &desc, nullptr), cudaSuccess);
        return tex;
    }
};

// With unnormalised coordinates texel i's centre sits at i + 0.5, so a linear fetch at x blends
// texel floor(x - 0.5) with the next one, weighting the next by the fraction of x - 0.5.
TEST_F(CudaTexture, LinearFilterSitsTexelCentresAtHalves) {
    // 3D 16-bit unsigned, normalised reads, border addressing: a 2 x 1 x 1 ramp.
    const cudaChannelFormatDesc desc = cudaCreateChannelDesc(16, 0, 0, 0, cudaChannelFormatKindUnsigned);
    cudaArray_t array = nullptr;
    ASSERT_EQ(cudaMalloc3DArray(&array, &desc, make_cudaExtent(2, 1, 1)), cudaSuccess);
    // Under the normalised-float read mode, 65535 reads as 1.0 and 0 reads as 0.0.
    const uint16_t texels[2] = {0, 65535};
    cudaMemcpy3DParms copy{};
    // The source row holds 2 texels of 2 bytes each, so its pitch is 4 bytes.
    copy.srcPtr = make_cudaPitchedPtr(const_cast<uint16_t*>(texels), 2 * sizeof(uint16_t), 2, 1);
    copy.dstArray = array;
    copy.extent = make_cudaExtent(2, 1, 1);
    copy.kind = cudaMemcpyHostToDevice;
    ASSERT_EQ(cudaMemcpy3D(&copy), cudaSuccess);
    const cudaTextureObject_t tex = Texture(array, cudaAddressModeBorder, cudaReadModeNormalizedFloat, false);
    struct Case {
        float x, value;
    };
    // y and z sit on the single texel's centre.
    const Case cases[] = {{0.5f, 0.0f}, {1.0f, 0.5f}, {1.5f, 1.0f}, {1.25f, 0.75f},
                          {2.0f, 0.5f}, {2.5f, 0.0f}, {0.0f, 0.0f}, {-3.0f, 0.0f}};
    // For example x = 1.25 gives 0.75: texel 0 weighted 0.25 and texel 1 weighted 0.75. x = 2.0
    // mixes texel 1 and the zero border half each, giving 0.5. At x = 0 both texel -1 (border) and
    // texel 0 are 0.
    for (const Case& c : cases) EXPECT_NEAR(tex3D<float>(tex, c.x, 0.5f, 0.5f), c.value, 1e-5f) << c.x;
    // Off the y centre the border weighs in.
    EXPECT_NEAR(tex3D<float>(tex, 1.5f, 1.0f, 0.5f), 0.5f, 1e-5f);
    // Destroys the texture before freeing the array it reads.
    EXPECT_EQ(cudaDestroyTextureObject(tex), cudaSuccess);
    EXPECT_EQ(cudaFreeArray(array), cudaSuccess);
}

// Normalised coordinates are scaled by the width (4) before the same half-texel offset is applied.
TEST_F(CudaTexture, ClampWrapAndNormalisedCoordinates) {
    // 2D float, clamp, normalised coordinates: 4 x 1.
    const cudaChannelFormatDesc f32 = cudaCreateChannelDesc(32, 0, 0, 0, cudaChannelFormatKindFloat);
    cudaArray_t map = nullptr;
    ASSERT_EQ(cudaMallocArray(&map, &f32, 4, 1), cudaSuccess);
    const float row[4] = {10, 20, 30, 40};
    // The pitch and the row width are both 16 bytes, since the data is a single row of 4 floats.
    ASSERT_EQ(cudaMemcpy2DToArray(map, 0, 0, row, 4 * sizeof(float), 4 * sizeof(float), 1, cudaMemcpyHostToDevice),
              cudaSuccess);
    const cudaTextureObject_t clamp = Texture(map, cudaAddressModeClamp, cudaReadModeElementType, true);
    // 0.5 * 4 = 2.0, and 2.0 - 0.5 = 1.5 lies halfway between texel 1 (20) and texel 2 (30),
    // giving 25.
    EXPECT_NEAR(tex2D<float>(clamp, 0.5f, 0.5f), 25.0f, 1e-4f);
    // 0 maps to -0.5; clamping makes both neighbours texel 0, so the result is exactly 10.
    EXPECT_NEAR(tex2D<float>(clamp, 0.0f, 0.5f), 10.0f, 1e-4f);
    EXPECT_NEAR(tex2D<float>(clamp, 1.0f, 0.5f), 40.0f, 1e-4f);
    // Far outside on both axes, clamping keeps x at the last texel and y on the only row.
    EXPECT_NEAR(tex2D<float>(clamp, 7.0f, -2.0f), 40.0f, 1e-4f);

    // 2D uchar4, normalised reads and coordinates, wrap: 4 x 1.
    const cudaChannelFormatDesc rgba8 = cudaCreateChannelDesc(8, 8, 8, 8, cudaChannelFormatKindUnsigned);
    cudaArray_t image = nullptr;
    ASSERT_EQ(cudaMallocArray(&image, &rgba8, 4, 1), cudaSuccess);
    // The last texel is zero in every channel, alpha included, so blending with it halves alpha.
    const uchar4 px[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {0, 0, 0, 0}};
    ASSERT_EQ(cudaMemcpy2DToArray(image, 0, 0, px, 16, 16, 1, cudaMemcpyHostToDevice), cudaSuccess);
    const cudaTextureObject_t wrap = Texture(image, cudaAddressModeWrap, cudaReadModeNormalizedFloat, true);
    // 0 maps to -0.5. Wrapping makes the left neighbour texel 3 (all 0), which is averaged with
    // texel 0 (red, alpha 1).
    const float4 seam = tex2D<float4>(wrap, 0.0f, 0.5f);  // halfway between the last and first texel
    EXPECT_NEAR(seam.x, 0.5f, 1e-5f);
    EXPECT_NEAR(seam.y, 0.0f, 1e-5f);
    EXPECT_NEAR(seam.w, 0.5f, 1e-5f);
    // 1.375 wraps to 0.375, and 0.375 * 4 - 0.5 = 1.0 lands exactly on texel 1, which is pure
    // green.
    const float4 second = tex2D<float4>(wrap, 1.375f, 0.5f);  // wraps onto texel 1's centre
    EXPECT_NEAR(second.y, 1.0f, 1e-5f);
    EXPECT_NEAR(second.x, 0.0f, 1e-5f);
}

// Texel i holds (i, -i) and is stored with x varying fastest, so its index is x + 2y + 4z.
TEST_F(CudaTexture, ThreeDimensionalFloat2IsTrilinear) {
    const cudaChannelFormatDesc f2 = cudaCreateChannelDesc(32, 32, 0, 0, cudaChannelFormatKindFloat);
    cudaArray_t array = nullptr;
    ASSERT_EQ(cudaMalloc3DArray(&array, &f2, make_cudaExtent(2, 2, 2)), cudaSuccess);
    std::vector<float2> texels(8);
    for (int i = 0; i < 8; ++i) texels[i] = make_float2(static_cast<float>(i), static_cast<float>(-i));
    // From a device staging buffer with a padded pitch.
    const size_t pitch = 32;
    char* staging = nullptr;
    // Four rows: 2 rows per slice times 2 slices.
    ASSERT_EQ(cudaMalloc(&staging, pitch * 4), cudaSuccess);
    // Row r takes texels 2r and 2r + 1 and puts them at the start of its padded row.
    for (int r = 0; r < 4; ++r)
        ASSERT_EQ(cudaMemcpy(staging + r * pitch, &texels[2 * r], 2 * sizeof(float2), cudaMemcpyHostToDevice),
                  cudaSuccess);
    cudaMemcpy3DParms copy{};
    copy.srcPtr = make_cudaPitchedPtr(staging, pitch, 2, 2);
    copy.dstArray = array;
    copy.extent = make_cudaExtent(2, 2, 2);
    copy.kind = cudaMemcpyDeviceToDevice;
    ASSERT_EQ(cudaMemcpy3D(&copy), cudaSuccess);
    const cudaTextureObject_t tex = Texture(array, cudaAddressModeClamp, cudaReadModeElementType, false);
    // At (1, 1, 1) each axis sits at 0.5 between texels 0 and 1, so all eight texels weigh the
    // same and the mean of 0..7 is 3.5.
    const float2 centre = tex3D<float2>(tex, 1.0f, 1.0f, 1.0f);
    EXPECT_NEAR(centre.x, 3.5f, 1e-5f);
    EXPECT_NEAR(centre.y, -3.5f, 1e-5f);
    EXPECT_NEAR(tex3D<float2>(tex, 1.5f, 0.5f, 1.5f).x, 5.0f, 1e-5f);  // x 1, y 0, z 1
    // Point filtering reads the texel the coordinate falls in.
    const cudaTextureObject_t point =
        Texture(array, cudaAddressModeClamp, cudaReadModeElementType, false, cudaFilterModePoint);
    // floor(1.9) = 1, floor(1.1) = 1, floor(0.2) = 0 gives index 1 + 2 = 3. The result is exact
    // because nothing is blended.
    EXPECT_EQ(tex3D<float2>(point, 1.9f, 1.1f, 0.2f).x, 3.0f);
    // A staging buffer too small for the copy is refused.
    copy.srcPtr = make_cudaPitchedPtr(staging + 24, pitch, 2, 2);
    EXPECT_EQ(cudaMemcpy3D(&copy), cudaErrorInvalidValue);
    copy.srcPtr = make_cudaPitchedPtr(staging, pitch, 2, 2);
    // A width of 3 is more than the 2-wide destination array holds.
    copy.extent = make_cudaExtent(3, 2, 2);
    EXPECT_EQ(cudaMemcpy3D(&copy), cudaErrorInvalidValue);
    // Reads and clears the error the refused copies recorded.
    cudaGetLastError();
    cudaFree(staging);
}

// A 4 x 4 x 4 float array is 64 * 4 = 256 bytes.
TEST_F(CudaTexture, RegistryCountsAndRecyclesHandlesOnlyWhenAsked) {
    const cudaChannelFormatDesc f32 = cudaCreateChannelDesc(32, 0, 0, 0, cudaChannelFormatKindFloat);
    cudaArray_t array = nullptr;
    ASSERT_EQ(cudaMalloc3DArray(&array, &f32, make_cudaExtent(4, 4, 4)), cudaSuccess);
    EXPECT_EQ(tc::LiveArrays(), 1u);
    EXPECT_EQ(tc::LiveArrayBytes(), 256u);
    const cudaTextureObject_t a = Texture(array, cudaAddressModeClamp, cudaReadModeElementType, false);
    // 0 never names a live texture; the dead-handle test relies on this.
    EXPECT_NE(a, 0u);
    EXPECT_EQ(tc::LiveTextures(), 1u);
    ASSERT_EQ(cudaDestroyTextureObject(a), cudaSuccess);
    EXPECT_EQ(cudaDestroyTextureObject(a), cudaErrorInvalidValue);
    EXPECT_EQ(tex3D<float>(a, 1, 1, 1), 0.0f);  // a stale handle reads nothing (and faults)
    const cudaTextureObject_t b = Texture(array, cudaAddressModeClamp, cudaReadModeElementType, false);
    // Without recycling, a destroyed id is not handed out again.
    EXPECT_NE(b, a);
    tc::SetRecycleTextureIds(true);
    ASSERT_EQ(cudaDestroyTextureObject(b), cudaSuccess);
    const cudaTextureObject_t c = Texture(array, cudaAddressModeClamp, cudaReadModeElementType, false);
    // With recycling on, the next create reuses the id just destroyed.
    EXPECT_EQ(c, b);
    ASSERT_EQ(cudaDestroyTextureObject(c), cudaSuccess);
    EXPECT_EQ(tc::LiveTextures(), 0u);

    // Injected failures and the memory ceiling leave nothing behind.
    tc::FailCall(Api::CreateTextureObject, 1, cudaErrorMemoryAllocation);
    cudaResourceDesc res{};
    res.resType = cudaResourceTypeArray;
    res.res.array.array = array;
    // A zeroed descriptor is enough here, since these calls are expected to fail before the
    // descriptor matters.
    cudaTextureDesc desc{};
    cudaTextureObject_t t = 0;
    EXPECT_EQ(cudaCreateTextureObject(&t, &res, &desc, nullptr), cudaErrorMemoryAllocation);
    EXPECT_EQ(tc::LiveTextures(), 0u);
    ASSERT_EQ(cudaFreeArray(array), cudaSuccess);
    // Freeing the same array twice is refused like any unknown handle.
    EXPECT_EQ(cudaFreeArray(array), cudaErrorInvalidValue);
    // Creating a texture over an array that has been freed is refused as a bad resource handle.
    EXPECT_EQ(cudaCreateTextureObject(&t, &res, &desc, nullptr), cudaErrorInvalidResourceHandle);
    // With a 1000-byte ceiling, 16 * 16 * 4 = 1024 bytes does not fit. The call fails and leaves
    // the out pointer null.
    tc::SetDeviceMemory(1000);
    cudaArray_t big = nullptr;
    EXPECT_EQ(cudaMalloc3DArray(&big, &f32, make_cudaExtent(16, 16, 1)), cudaErrorMemoryAllocation);
    EXPECT_EQ(big, nullptr);
    // This 16-bit float channel format is refused with cudaErrorInvalidValue, and no array is
    // created.
    const cudaChannelFormatDesc odd = cudaCreateChannelDesc(16, 0, 0, 0, cudaChannelFormatKindFloat);
    EXPECT_EQ(cudaMallocArray(&big, &odd, 4, 4), cudaErrorInvalidValue);
    EXPECT_EQ(tc::LiveArrays(), 0u);
    EXPECT_EQ(tc::LiveArrayBytes(), 0u);
    cudaGetLastError();
}

// Runs one kernel fetch through a live handle, a zero handle, a destroyed texture and a texture
// whose array was freed. Only the live handle reads the stored 7; every other case reads 0 and
// reports cudaErrorIllegalAddress at the next sync.
TEST_F(CudaTexture, FetchThroughDeadHandleReadsZeroAndFaultsTheNextSync) {
    const cudaChannelFormatDesc f32 = cudaCreateChannelDesc(32, 0, 0, 0, cudaChannelFormatKindFloat);
    float* out = nullptr;
    enum Dead { kLive, kZero, kDestroyed, kArrayFreed };
    for (const Dead dead : {kLive, kZero, kDestroyed, kArrayFreed}) {
        SCOPED_TRACE(static_cast<int>(dead));
        // Resets at the start of each case, so the sticky error from the previous case does not
        // make this case's cudaMalloc fail.
        tc::Reset();
        ASSERT_EQ(cudaMalloc(&out, sizeof(float)), cudaSuccess);
        cudaArray_t array = nullptr;
        ASSERT_EQ(cudaMalloc3DArray(&array, &f32, make_cudaExtent(1, 1, 1)), cudaSuccess);
        const float seven = 7.0f;
        cudaMemcpy3DParms copy{};
        copy.srcPtr = make_cudaPitchedPtr(const_cast<float*>(&seven), sizeof(float), 1, 1);
        copy.dstArray = array;
        copy.extent = make_cudaExtent(1, 1, 1);
        copy.kind = cudaMemcpyHostToDevice;
        ASSERT_EQ(cudaMemcpy3D(&copy), cudaSuccess);
        cudaTextureObject_t tex = Texture(array, cudaAddressModeClamp, cudaReadModeElementType, false);
        if (dead == kZero) tex = 0;
        if (dead == kDestroyed) {
            ASSERT_EQ(cudaDestroyTextureObject(tex), cudaSuccess);
        }
        if (dead == kArrayFreed) {
            // The texture object still exists here, but the array it reads no longer does.
            ASSERT_EQ(cudaFreeArray(array), cudaSuccess);
        }

        cudatest::LaunchFetch(tex, 0.5f, 0.5f, 0.5f, out);
        EXPECT_EQ(cudaGetLastError(), cudaSuccess);  // the launch itself is fine
        const cudaError_t expected = dead == kLive ? cudaSuccess : cudaErrorIllegalAddress;
        // The fault shows up when the device is synchronised, not at launch.
        EXPECT_EQ(cudaDeviceSynchronize(), expected);
        float value = -1.0f;
        EXPECT_EQ(cudaMemcpy(&value, out, sizeof(float), cudaMemcpyDeviceToHost), expected);  // sticks
        if (dead == kLive) {
            EXPECT_EQ(value, 7.0f);
        }
        // A host-side fetch through the same handle gives the same split: 7 when live, 0
        // otherwise.
        EXPECT_EQ(tex3D<float>(tex, 0.5f, 0.5f, 0.5f), dead == kLive ? 7.0f : 0.0f);
    }
    // Clears the sticky error left by the last case.
    tc::Reset();
}

// A launch that runs keeps what it may have found through a texture slot: the object
// and the array go from the registry at once, their memory when the launch ends.
TEST_F(CudaTexture, DestroyAndFreeDuringALaunchWaitForItToEnd) {
    const cudaChannelFormatDesc f32 = cudaCreateChannelDesc(32, 0, 0, 0, cudaChannelFormatKindFloat);
    int* flags = nullptr;  // started, release
    float* out = nullptr;
    // flags[0] is set by the kernel once it runs, and flags[1] by the host to let it go on.
    ASSERT_EQ(cudaMalloc(&flags, 2 * sizeof(int)), cudaSuccess);
    ASSERT_EQ(cudaMalloc(&out, sizeof(float)), cudaSuccess);
    // Both flags must start at 0, so the kernel waits until the host releases it.
    ASSERT_EQ(cudaMemset(flags, 0, 2 * sizeof(int)), cudaSuccess);
    cudaArray_t array = nullptr;
    ASSERT_EQ(cudaMallocArray(&array, &f32, 4, 4), cudaSuccess);
    const cudaTextureObject_t tex = Texture(array, cudaAddressModeClamp, cudaReadModeElementType, false);

    // Launches from a separate thread because the kernel spins until flags[1] is set, and only
    // this thread sets it, after its checks.
    std::thread launcher([&] { cudatest::LaunchFetchWhenReleased(tex, &flags[0], &flags[1], out); });
    // The host reads and writes device memory directly through atomic_ref. If the launch never
    // starts, the kernel is released and the thread joined before failing, because destroying a
    // joinable std::thread terminates the program.
    if (!wh::test::WaitUntil([&] { return std::atomic_ref<int>(flags[0]).load() != 0; })) {
        std::atomic_ref<int>(flags[1]).store(1);
        launcher.join();
        FAIL() << "the launch did not start within the guard";
    }
    EXPECT_EQ(cudaDestroyTextureObject(tex), cudaSuccess);
    EXPECT_EQ(cudaFreeArray(array), cudaSuccess);
    // Two releases wait for the running launch: the texture's and the array's.
    EXPECT_EQ(tc::DeferredReleases(), 2u);
    EXPECT_EQ(tc::LiveTextures(), 0u);
    EXPECT_EQ(tc::LiveArrays(), 0u);
    EXPECT_EQ(tc::LiveArrayBytes(), 0u);
    // Gone for the runtime: a second release is an error, as for any unknown handle.
    EXPECT_EQ(cudaDestroyTextureObject(tex), cudaErrorInvalidValue);
    EXPECT_EQ(cudaFreeArray(array), cudaErrorInvalidValue);
    // Releases the kernel; join waits for the launch to end, which is when the deferred memory
    // goes.
    std::atomic_ref<int>(flags[1]).store(1);
    launcher.join();
    EXPECT_EQ(tc::DeferredReleases(), 0u);
    // The kernel's fetch came after the destroy: it read nothing and faulted.
    EXPECT_EQ(cudaDeviceSynchronize(), cudaErrorIllegalAddress);

    // With no launch running the memory goes at once.
    tc::Reset();
    // Runs after Reset, so the sticky fault from the first half is gone.
    ASSERT_EQ(cudaMallocArray(&array, &f32, 4, 4), cudaSuccess);
    const cudaTextureObject_t idle = Texture(array, cudaAddressModeClamp, cudaReadModeElementType, false);
    EXPECT_EQ(cudaDestroyTextureObject(idle), cudaSuccess);
    EXPECT_EQ(cudaFreeArray(array), cudaSuccess);
    EXPECT_EQ(tc::DeferredReleases(), 0u);
    // Reads and clears the recorded error.
    cudaGetLastError();
}

// Launches back to back on one thread, each reading its texture many times on many
// device threads, while another thread destroys each texture and frees its array as
// soon as a launch reads it. Under the address sanitizer a read of freed memory fails.
TEST_F(CudaTexture, TexturesDestroyedUnderRunningLaunchesStayReadable) {
    tc::SetLaunchThreads(4);
    const cudaChannelFormatDesc f32 = cudaCreateChannelDesc(32, 0, 0, 0, cudaChannelFormatKindFloat);
    // Each launch runs 8 * 8 = 64 device threads.
    constexpr unsigned kBlocks = 8, kThreads = 8;
    constexpr int kTextures = 40;
    unsigned* started = nullptr;  // device threads started per texture
    float* out = nullptr;
    ASSERT_EQ(cudaMalloc(&started, kTextures * sizeof(unsigned)), cudaSuccess);
    ASSERT_EQ(cudaMalloc(&out, kBlocks * kThreads * sizeof(float)), cudaSuccess);
    ASSERT_EQ(cudaMemset(started, 0, kTextures * sizeof(unsigned)), cudaSuccess);
    std::vector<cudaTextureObject_t> handles(kTextures, 0);
    // -1 means no texture yet; the launcher only yields until the first one is published.
    std::atomic<int> current{-1};  // the texture the next launch reads
    std::atomic<bool> done{false};
    std::atomic<int> launches{0};

    std::thread launcher([&] {
        while (!done.load()) {
            const int k = current.load();
            if (k < 0) {
                std::this_thread::yield();
                continue;
            }
            // Every device thread adds 1 to started[k] and then makes 2000 fetches from texture k.
            cudatest::LaunchFetchMany(kBlocks, kThreads, handles[static_cast<size_t>(k)], 2000, &started[k], out);
            // Counted only once a launch has returned.
            launches.fetch_add(1);
        }
    });
    for (int k = 0; k < kTextures; ++k) {
        cudaArray_t array = nullptr;
        if (cudaMallocArray(&array, &f32, 64, 64) != cudaSuccess) {
            ADD_FAILURE() << "array " << k;
            break;
        }
        // The handle is written before current is stored, so the atomic store publishes it to the
        // launcher together with the new index.
        handles[static_cast<size_t>(k)] = Texture(array, cudaAddressModeWrap, cudaReadModeElementType, false);
        current.store(k);
        // Once a launch's threads read this texture, it goes while they do.
        const auto read = [&] { return std::atomic_ref<unsigned>(started[k]).load() >= kBlocks * kThreads / 2; };
        // Waits until at least 32 of a launch's 64 threads have started on this texture.
        if (!wh::test::WaitUntil(read)) {
            ADD_FAILURE() << "no launch read texture " << k << " within the guard";
            break;
        }
        // The texture and array are released while that launch may still be fetching; their memory
        // has to outlive it.
        EXPECT_EQ(cudaDestroyTextureObject(handles[static_cast<size_t>(k)]), cudaSuccess);
        EXPECT_EQ(cudaFreeArray(array), cudaSuccess);
    }
    // The launcher finishes its current launch and then stops.
    done.store(true);
    launcher.join();
    // Each texture was released only after a launch had read it, so there were at least 40
    // launches.
    EXPECT_GE(launches.load(), kTextures);
    EXPECT_EQ(tc::DeferredReleases(), 0u);
    EXPECT_EQ(tc::LiveTextures(), 0u);
    EXPECT_EQ(tc::LiveArrays(), 0u);
    cudaGetLastError();
}

}  // namespace
