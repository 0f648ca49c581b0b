#include "growth/measure/surface_measure.h"

#include "common/vec_math.h"
#include "growth/measure/fields_kernel.h"
#include "growth/bvh/triangle_bvh.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <new>
#include <utility>

namespace wh {
namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) {
    return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(b - a).count()) / 1e6;
}

// A buffer's size as its failure tells it.
std::string Size(size_t bytes) {
    char text[32];
    if (bytes >= 1000000000) std::snprintf(text, sizeof text, "%.2f GB", static_cast<double>(bytes) / 1e9);
    else if (bytes >= 1000000) std::snprintf(text, sizeof text, "%.0f MB", static_cast<double>(bytes) / 1e6);
    else if (bytes >= 1000) std::snprintf(text, sizeof text, "%.0f kB", static_cast<double>(bytes) / 1e3);
    else std::snprintf(text, sizeof text, "%zu bytes", bytes);
    return text;
}

// A failing call told by what it did, with the buffer's size when `bytes` is not 0:
// "device memory ran out uploading the scene's BVH (12 MB)", else the words and the
// runtime's error, "reading back the samples' fields (3 MB): unspecified launch
// failure". The words are made only when the call failed; *outOfMemory (optional) is
// set when the device's memory ran out.
bool Check(cudaError_t result, const char* doing, size_t bytes, std::string& error, bool* outOfMemory = nullptr) {
    if (result == cudaSuccess) return true;
    const std::string words = std::string(doing) + (bytes > 0 ? " (" + Size(bytes) + ")" : std::string());
    error = result == cudaErrorMemoryAllocation ? "device memory ran out " + words
                                                : words + ": " + cudaGetErrorString(result);
    if (result == cudaErrorMemoryAllocation && outOfMemory != nullptr) *outOfMemory = true;
    return false;
}

bool Check(cudaError_t result, const char* doing, std::string& error, bool* outOfMemory = nullptr) {
    return Check(result, doing, 0, error, outOfMemory);
}

#define WH_CHECK(...)                                              \
    do {                                                           \
        if (!Check(__VA_ARGS__, error, outOfMemory)) return false; \
    } while (0)

// The device side of one call: every buffer and event, released on every path.
struct DeviceBuffers {
    whbvh::BNode* dNodes = nullptr;
    float4* dTri = nullptr;
    float* dNz = nullptr;
    Sample* dSmp = nullptr;
    Fields* dOut = nullptr;
    unsigned int* dCnt = nullptr;
    cudaEvent_t ea = nullptr;
    cudaEvent_t eb = nullptr;

    DeviceBuffers() = default;
    DeviceBuffers(const DeviceBuffers&) = delete;
    DeviceBuffers& operator=(const DeviceBuffers&) = delete;
    ~DeviceBuffers() {
        std::string ignored;
        Release(ignored);
    }

    // Frees every buffer (a null one is nothing to free) and destroys each event that
    // was created; false with the first failing call in `error`: a buffer that is not
    // freed is lost to the device.
    bool Release(std::string& error) {
        bool ok = true;
        auto check = [&](cudaError_t result, const char* doing) {
            if (ok && !Check(result, doing, error)) ok = false;
        };
        check(cudaFree(std::exchange(dNodes, nullptr)), "freeing the scene's BVH");
        check(cudaFree(std::exchange(dTri, nullptr)), "freeing the scene's triangles");
        check(cudaFree(std::exchange(dNz, nullptr)), "freeing the triangles' slopes");
        check(cudaFree(std::exchange(dSmp, nullptr)), "freeing the samples");
        check(cudaFree(std::exchange(dOut, nullptr)), "freeing the samples' fields");
        check(cudaFree(std::exchange(dCnt, nullptr)), "freeing the kernel's counters");
        if (ea != nullptr) check(cudaEventDestroy(std::exchange(ea, nullptr)), "destroying the kernel's start event");
        if (eb != nullptr) check(cudaEventDestroy(std::exchange(eb, nullptr)), "destroying the kernel's end event");
        return ok;
    }
};

bool RunKernel(const GpuScene& scene, std::span<const Sample> smp, const KParams& params, std::vector<Fields>& out,
               std::string& error, MeasureTimings* timings, Clock::time_point t0, Clock::time_point t1,
               DeviceBuffers& d, bool* outOfMemory) {
    const size_t ns = smp.size();
    const size_t nodeBytes = scene.nodes.size() * sizeof(whbvh::BNode);
    const size_t triBytes = scene.tri.size() * sizeof(float4);
    const size_t nzBytes = scene.nz.size() * sizeof(float);
    const size_t sampleBytes = ns * sizeof(Sample);
    const size_t fieldBytes = ns * sizeof(Fields);
    constexpr size_t kCounterBytes = 2 * sizeof(unsigned int);

    WH_CHECK(cudaMalloc(&d.dNodes, nodeBytes), "uploading the scene's BVH", nodeBytes);
    WH_CHECK(cudaMalloc(&d.dTri, triBytes), "uploading the scene's triangles", triBytes);
    WH_CHECK(cudaMalloc(&d.dNz, nzBytes), "uploading the triangles' slopes", nzBytes);
    WH_CHECK(cudaMalloc(&d.dSmp, sampleBytes), "uploading the samples", sampleBytes);
    WH_CHECK(cudaMalloc(&d.dOut, fieldBytes), "allocating the samples' fields", fieldBytes);
    WH_CHECK(cudaMalloc(&d.dCnt, kCounterBytes), "allocating the kernel's counters");

    WH_CHECK(cudaMemcpy(d.dNodes, scene.nodes.data(), nodeBytes, cudaMemcpyHostToDevice),
             "copying the scene's BVH to the device", nodeBytes);
    WH_CHECK(cudaMemcpy(d.dTri, scene.tri.data(), triBytes, cudaMemcpyHostToDevice),
             "copying the scene's triangles to the device", triBytes);
    WH_CHECK(cudaMemcpy(d.dNz, scene.nz.data(), nzBytes, cudaMemcpyHostToDevice),
             "copying the triangles' slopes to the device", nzBytes);
    WH_CHECK(cudaMemcpy(d.dSmp, smp.data(), sampleBytes, cudaMemcpyHostToDevice),
             "copying the samples to the device", sampleBytes);
    WH_CHECK(cudaMemset(d.dCnt, 0, kCounterBytes), "clearing the kernel's counters");

    const Clock::time_point t2 = Clock::now();
    if (timings != nullptr) {
        timings->sceneMs = Ms(t0, t1);
        timings->uploadMs = Ms(t1, t2);
    }

    WH_CHECK(cudaEventCreate(&d.ea), "creating the kernel's start event");
    WH_CHECK(cudaEventCreate(&d.eb), "creating the kernel's end event");
    WH_CHECK(cudaEventRecord(d.ea), "starting the kernel's clock");
    // An error left by an earlier call on this thread must not be taken for this
    // launch's.
    (void)cudaGetLastError();
    const Dev dev{d.dNodes, d.dTri, d.dNz, params.groundZ};
    LaunchFieldsKernel(dev, d.dSmp, static_cast<int>(ns), params, d.dOut, d.dCnt, d.dCnt + 1);
    WH_CHECK(cudaGetLastError(), "launching the measuring kernel");
    WH_CHECK(cudaEventRecord(d.eb), "stopping the kernel's clock");
    // A fault inside the kernel surfaces here.
    WH_CHECK(cudaEventSynchronize(d.eb), "running the measuring kernel");
    float kms = 0.0f;
    WH_CHECK(cudaEventElapsedTime(&kms, d.ea, d.eb), "reading the kernel's time");

    out.resize(ns);
    unsigned int cnt[2] = {0, 0};
    WH_CHECK(cudaMemcpy(out.data(), d.dOut, fieldBytes, cudaMemcpyDeviceToHost), "reading back the samples' fields",
             fieldBytes);
    WH_CHECK(cudaMemcpy(cnt, d.dCnt, kCounterBytes, cudaMemcpyDeviceToHost), "reading back the kernel's counters");
    if (timings != nullptr) timings->kernelMs = kms;

    if (cnt[0] != 0) std::fprintf(stderr, "[wh] WARNING: %u BVH stack overflows - some hits were missed\n", cnt[0]);
    std::fprintf(stderr, "[wh] %u of %zu samples flipped to their open side\n", cnt[1], ns);
    return true;
}

bool RunOnDevice(const GpuScene& scene, std::span<const Sample> smp, const KParams& params, std::vector<Fields>& out,
                 std::string& error, MeasureTimings* timings, Clock::time_point t0, Clock::time_point t1,
                 bool* outOfMemory) {
    int deviceCount = 0;
    const cudaError_t countResult = cudaGetDeviceCount(&deviceCount);
    if (countResult != cudaSuccess || deviceCount == 0) {
        // A fault that sticks answers every call, this one too: it is not a missing device.
        if (countResult != cudaSuccess && cuda::DeviceFaultSticks()) {
            Check(countResult, "counting the CUDA devices", error);
            (void)cudaDeviceReset();
        } else {
            error = "no CUDA device";
        }
        return false;
    }

    bool ok = false;
    {
        DeviceBuffers d;
        ok = RunKernel(scene, smp, params, out, error, timings, t0, t1, d, outOfMemory);
        // The first failure is the one told: a failed cleanup only when all else went well.
        std::string cleanup;
        if (!d.Release(cleanup) && ok) {
            error = cleanup;
            ok = false;
        }
    }
    // Nothing of ours stays on the device between calls: after a fault that sticks,
    // the next call starts on a reset device.
    if (!ok && cuda::DeviceFaultSticks()) (void)cudaDeviceReset();
    return ok;
}

#undef WH_CHECK

}  // namespace

void PrepareGpuScene(std::span<const float> triangles, GpuScene& scene, whbvh::BvhBuildWorkspace* workspace) {
    scene = GpuScene{};
    const size_t n = triangles.size() / 9;
    whbvh::BvhBuild(triangles, scene.nodes, scene.order, 0, workspace);
    scene.tri.resize(scene.order.size() * 3);
    scene.nz.resize(scene.order.size());
    for (size_t slot = 0; slot < scene.order.size(); ++slot) {
        const float* c = triangles.data() + size_t(scene.order[slot]) * 9;
        const Vec3 a{c[0], c[1], c[2]};
        const Vec3 e1 = Vec3{c[3], c[4], c[5]} - a;
        const Vec3 e2 = Vec3{c[6], c[7], c[8]} - a;
        scene.tri[3 * slot] = make_float4(a.x, a.y, a.z, 0.0f);
        scene.tri[3 * slot + 1] = make_float4(e1.x, e1.y, e1.z, 0.0f);
        scene.tri[3 * slot + 2] = make_float4(e2.x, e2.y, e2.z, 0.0f);
        const Vec3 normal = Cross(e1, e2);
        const float len = Length(normal);
        scene.nz[slot] = len > 0.0f ? normal.z / len : 0.0f;
    }
    for (size_t i = 0; i < n * 3; ++i)
        for (int a = 0; a < 3; ++a) {
            scene.boundsMin[a] = std::min(scene.boundsMin[a], triangles[3 * i + a]);
            scene.boundsMax[a] = std::max(scene.boundsMax[a], triangles[3 * i + a]);
        }
}

int FillSunPath(const MeasureSettings& settings, float (&sun)[kMaxSunDirections][4]) {
    const int n = std::clamp(settings.sunSteps, 1, kMaxSunDirections);
    const float tilt = settings.sunTilt * kDegToRad;
    const float azimuth = settings.sunAzimuth * kDegToRad;
    const float st = std::sin(tilt), ct = std::cos(tilt);
    const float sa = std::sin(azimuth), ca = std::cos(azimuth);
    int count = 0;
    for (int i = 0; i < n; ++i) {
        const float h = ((static_cast<float>(i) + 0.5f) * 180.0f / static_cast<float>(n) - 90.0f) * kDegToRad;
        const float z = ct * std::cos(h);
        if (!(z > 0.02f)) continue;
        sun[count][0] = -std::sin(h) * ca + st * std::cos(h) * sa;
        sun[count][1] = -std::sin(h) * sa - st * std::cos(h) * ca;
        sun[count][2] = z;
        sun[count][3] = 1.0f;
        ++count;
    }
    return count;
}

bool MeasureFields(std::span<const float> triangles, std::span<const Sample> samples, const MeasureSettings& settings,
                   std::vector<Fields>& fields, std::string& error, MeasureTimings* timings,
                   whbvh::BvhBuildWorkspace* workspace, bool* outOfMemory) {
    fields.clear();
    // Whole triangles only: a soup shorter than 9 floats holds none.
    if (triangles.size() < 9 || samples.empty()) {
        error = "empty scene or no samples";
        return false;
    }
    try {
        const Clock::time_point t0 = Clock::now();
        GpuScene scene;
        PrepareGpuScene(triangles, scene, workspace);
        const Clock::time_point t1 = Clock::now();
        if (scene.nodes.empty()) {  // nothing the builder could index: no node for the kernel to start at
            error = "empty scene or no samples";
            return false;
        }

        KParams params{};
        params.settings = settings;
        // The kernel divides by the ray counts.
        params.settings.skyRays = std::max(params.settings.skyRays, 1);
        params.settings.rainRays = std::max(params.settings.rainRays, 1);
        params.unitsPerMetre = settings.unitsPerMetre;
        const float dx = scene.boundsMax[0] - scene.boundsMin[0];
        const float dy = scene.boundsMax[1] - scene.boundsMin[1];
        const float dz = scene.boundsMax[2] - scene.boundsMin[2];
        const float diagonal = std::sqrt(dx * dx + dy * dy + dz * dz);
        params.eps = diagonal * 1e-5f + settings.unitsPerMetre * 0.002f;
        params.farT = diagonal * 4.0f + 1.0f;
        params.groundZ = scene.boundsMin[2];
        params.sunCount = FillSunPath(settings, params.sun);

        if (!RunOnDevice(scene, samples, params, fields, error, timings, t0, t1, outOfMemory)) {
            fields.clear();
            return false;
        }
        return true;
    } catch (const std::bad_alloc&) {
        fields.clear();
        error = "out of memory";
        if (outOfMemory != nullptr) *outOfMemory = true;
        return false;
    }
}

}  // namespace wh
