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

// A buffer's size as a failure tells it.
std::string Size(size_t bytes) {
    char text[32];
    if (bytes >= 1000000000) std::snprintf(text, sizeof text, "%.2f GB", static_cast<double>(bytes) / 1e9);
    else if (bytes >= 1000000) std::snprintf(text, sizeof text, "%.0f MB", static_cast<double>(bytes) / 1e6);
    else if (bytes >= 1000) std::snprintf(text, sizeof text, "%.0f kB", static_cast<double>(bytes) / 1e3);
    else std::snprintf(text, sizeof text, "%zu bytes", bytes);
    return text;
}

// The error of a failing call is the call as written; `failure` (optional) hears what
// it did in words, with its buffer's size when `bytes` is not 0. The words are made
// only when the call failed.
bool Check(cudaError_t result, const char* call, std::string& error, MeasureFailure* failure = nullptr,
           const char* doing = nullptr, size_t bytes = 0) {
    if (result == cudaSuccess) return true;
    error = std::string(call) + ": " + cudaGetErrorString(result);
    if (failure != nullptr) {
        failure->outOfMemory = result == cudaErrorMemoryAllocation;
        failure->doing = doing == nullptr ? std::string()
                                          : std::string(doing) + (bytes > 0 ? " (" + Size(bytes) + ")" : std::string());
    }
    return false;
}

// The error text of a failing call is the call as written, so the names below are
// the ones the texts use; the words and size after it are what a user is told.
#define WH_CHECK(call, ...)                                               \
    do {                                                                  \
        if (!Check((call), #call, error, failure __VA_OPT__(, ) __VA_ARGS__)) return false; \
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
        auto check = [&](cudaError_t result, const char* call) {
            if (ok && !Check(result, call, error)) ok = false;
        };
        check(cudaFree(std::exchange(dNodes, nullptr)), "cudaFree(dNodes)");
        check(cudaFree(std::exchange(dTri, nullptr)), "cudaFree(dTri)");
        check(cudaFree(std::exchange(dNz, nullptr)), "cudaFree(dNz)");
        check(cudaFree(std::exchange(dSmp, nullptr)), "cudaFree(dSmp)");
        check(cudaFree(std::exchange(dOut, nullptr)), "cudaFree(dOut)");
        check(cudaFree(std::exchange(dCnt, nullptr)), "cudaFree(dCnt)");
        if (ea != nullptr) check(cudaEventDestroy(std::exchange(ea, nullptr)), "cudaEventDestroy(ea)");
        if (eb != nullptr) check(cudaEventDestroy(std::exchange(eb, nullptr)), "cudaEventDestroy(eb)");
        return ok;
    }
};

bool RunKernel(const GpuScene& scene, std::span<const Sample> smp, const KParams& params, std::vector<Fields>& out,
               std::string& error, MeasureTimings* timings, Clock::time_point t0, Clock::time_point t1,
               DeviceBuffers& d, MeasureFailure* failure) {
    const std::vector<whbvh::BNode>& nodes = scene.nodes;
    const std::vector<float4>& tri = scene.tri;
    const std::vector<float>& nz = scene.nz;
    const int ns = static_cast<int>(smp.size());
    // The names the error texts quote.
    whbvh::BNode*& dNodes = d.dNodes;
    float4*& dTri = d.dTri;
    float*& dNz = d.dNz;
    Sample*& dSmp = d.dSmp;
    Fields*& dOut = d.dOut;
    unsigned int*& dCnt = d.dCnt;
    cudaEvent_t& ea = d.ea;
    cudaEvent_t& eb = d.eb;
    const size_t nodeBytes = nodes.size() * sizeof(whbvh::BNode), triBytes = tri.size() * sizeof(float4),
                 nzBytes = nz.size() * sizeof(float), sampleBytes = smp.size() * sizeof(Sample),
                 fieldBytes = smp.size() * sizeof(Fields);

    WH_CHECK(cudaMalloc(&dNodes, nodes.size() * sizeof(whbvh::BNode)), "uploading the targets' BVH", nodeBytes);
    WH_CHECK(cudaMalloc(&dTri, tri.size() * sizeof(float4)), "uploading the target triangles", triBytes);
    WH_CHECK(cudaMalloc(&dNz, nz.size() * sizeof(float)), "uploading the triangles' slopes", nzBytes);
    WH_CHECK(cudaMalloc(&dSmp, (size_t)ns * sizeof(Sample)), "uploading the samples", sampleBytes);
    WH_CHECK(cudaMalloc(&dOut, (size_t)ns * sizeof(Fields)), "making room for the samples' fields", fieldBytes);
    WH_CHECK(cudaMalloc(&dCnt, 2 * sizeof(unsigned int)), "making room for the kernel's counters");

    WH_CHECK(cudaMemcpy(dNodes, nodes.data(), nodes.size() * sizeof(whbvh::BNode), cudaMemcpyHostToDevice),
             "copying the targets' BVH to the device", nodeBytes);
    WH_CHECK(cudaMemcpy(dTri, tri.data(), tri.size() * sizeof(float4), cudaMemcpyHostToDevice),
             "copying the target triangles to the device", triBytes);
    WH_CHECK(cudaMemcpy(dNz, nz.data(), nz.size() * sizeof(float), cudaMemcpyHostToDevice),
             "copying the triangles' slopes to the device", nzBytes);
    WH_CHECK(cudaMemcpy(dSmp, smp.data(), (size_t)ns * sizeof(Sample), cudaMemcpyHostToDevice),
             "copying the samples to the device", sampleBytes);
    WH_CHECK(cudaMemset(dCnt, 0, 2 * sizeof(unsigned int)), "clearing the kernel's counters");

    const Clock::time_point t2 = Clock::now();
    if (timings != nullptr) {
        timings->sceneMs = Ms(t0, t1);
        timings->uploadMs = Ms(t1, t2);
    }

    WH_CHECK(cudaEventCreate(&ea), "timing the kernel");
    WH_CHECK(cudaEventCreate(&eb), "timing the kernel");
    WH_CHECK(cudaEventRecord(ea), "timing the kernel");
    // An error left by an earlier call on this thread must not be taken for this
    // launch's.
    (void)cudaGetLastError();
    const Dev dev{dNodes, dTri, dNz, params.groundZ};
    LaunchFieldsKernel(dev, dSmp, ns, params, dOut, dCnt, dCnt + 1);
    WH_CHECK(cudaGetLastError(), "starting the measuring kernel");
    WH_CHECK(cudaEventRecord(eb), "timing the kernel");
    WH_CHECK(cudaEventSynchronize(eb), "running the measuring kernel");
    float kms = 0.0f;
    WH_CHECK(cudaEventElapsedTime(&kms, ea, eb), "timing the kernel");

    out.resize(smp.size());
    unsigned int cnt[2] = {0, 0};
    WH_CHECK(cudaMemcpy(out.data(), dOut, (size_t)ns * sizeof(Fields), cudaMemcpyDeviceToHost),
             "reading back the samples' fields", fieldBytes);
    WH_CHECK(cudaMemcpy(cnt, dCnt, 2 * sizeof(unsigned int), cudaMemcpyDeviceToHost),
             "reading back the kernel's counters");
    if (timings != nullptr) timings->kernelMs = kms;

    if (cnt[0] != 0) std::fprintf(stderr, "[wh] WARNING: %u BVH stack overflows - some hits were missed\n", cnt[0]);
    std::fprintf(stderr, "[wh] %u of %d samples flipped to their open side\n", cnt[1], ns);
    return true;
}

bool RunOnDevice(const GpuScene& scene, std::span<const Sample> smp, const KParams& params, std::vector<Fields>& out,
                 std::string& error, MeasureTimings* timings, Clock::time_point t0, Clock::time_point t1,
                 MeasureFailure* failure) {
    int deviceCount = 0;
    const cudaError_t countResult = cudaGetDeviceCount(&deviceCount);
    if (countResult != cudaSuccess || deviceCount == 0) {
        // A fault that sticks answers every call, this one too: it is not a missing device.
        if (countResult != cudaSuccess && cuda::DeviceFaultSticks()) {
            Check(countResult, "cudaGetDeviceCount(&deviceCount)", error);
            (void)cudaDeviceReset();
        } else {
            error = "no CUDA device";
        }
        return false;
    }

    bool ok = false;
    {
        DeviceBuffers d;
        ok = RunKernel(scene, smp, params, out, error, timings, t0, t1, d, failure);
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
                   whbvh::BvhBuildWorkspace* workspace, MeasureFailure* failure) {
    fields.clear();
    if (failure != nullptr) *failure = MeasureFailure{};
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

        if (!RunOnDevice(scene, samples, params, fields, error, timings, t0, t1, failure)) {
            fields.clear();
            return false;
        }
        return true;
    } catch (const std::bad_alloc&) {
        fields.clear();
        error = "out of memory";
        if (failure != nullptr) *failure = MeasureFailure{true, {}};
        return false;
    }
}

}  // namespace wh
