// GpuRenderer::RenderPasses: passes in bands of rows under GpuMutex, with
// cancellation between bands.
#include "engines/gpu/gpu_renderer.h"

#include "engines/gpu/gpu_context.h"
#include "engines/gpu/gpu_device.h"
#include "engines/gpu/passes/pass_kernel.h"
#include "engines/gpu/ready_frame.h"

#include <algorithm>
#include <mutex>

namespace owgpu {
namespace {

// One launch covers about this many pixels, so a launch stays short and a cancel acts
// soon.
constexpr int32_t kBandPixels = 1000000;

// Runs `count` passes over the view's region, each split into bands of rows that are launched and
// synchronised one at a time. It returns false on a cancel or a CUDA error, with the reason in
// `failure`. An empty region returns true without counting any pass.
bool PassesLocked(GpuRenderContext& c, int32_t count, StageError& failure, const std::atomic<bool>* cancel) {
    const ViewDev& v = c.view;
    const int32_t columns = v.regionX1 - v.regionX0;
    const int32_t rows = v.regionY1 - v.regionY0;
    if (columns <= 0 || rows <= 0) return true;
    // Rows per band so a band covers about kBandPixels: 1920 columns give 1000000 / 1920 = 520
    // rows, and more than a million columns give 1 row.
    const int32_t band = std::max(1, kBandPixels / std::max(columns, 1));
    const PassImages images{c.accumulation, c.elementsOn != 0 ? c.elements : nullptr,
                            c.denoiseOn != 0 ? c.denoise[kNormalGuide] : nullptr,
                            c.denoiseOn != 0 ? c.denoise[kAlbedoGuide] : nullptr};
    for (int32_t pass = 0; pass < count; ++pass) {
        // Nothing to trace: the pass only counts.
        if (c.layerCount > 0 || c.mesh.triangleCount > 0) {
            for (int32_t first = v.regionY0; first < v.regionY1; first += band) {
                // Checked before each band, so a cancel stops within the current pass and that
                // pass is never counted.
                if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) {
                    failure.text = "cancelled";
                    return false;
                }
                (void)cudaGetLastError();  // an error left by an earlier call is not this launch's
                // The last band is clipped: rows 0 to 1080 in bands of 520 launch 0..520,
                // 520..1040 and 1040..1080. The sample count passed is the one before this pass is
                // added.
                LaunchPassKernel(v, c.layers, images, first, std::min(first + band, v.regionY1), c.samples.load(),
                                 c.mesh);
                cudaError_t e = cudaGetLastError();
                // Waiting for each band lets the next cancel check come soon and charges any error
                // to this band.
                if (e == cudaSuccess) e = cudaDeviceSynchronize();
                if (e != cudaSuccess) return CudaFailure(&failure, "render kernel", e);
            }
        }
        // Reached only after every band of the pass launched and finished without error.
        c.samples.fetch_add(1);
    }
    return true;
}

}  // namespace

bool GpuRenderer::RenderPasses(int32_t count, std::string* error, const std::atomic<bool>* cancel) {
    StageError failure;
    const bool ok = RenderPasses(count, &failure, cancel);
    if (error != nullptr) error->swap(failure.text);
    return ok;
}

// The elapsed time is added even for a failed or cancelled call; statsMutex is taken while
// GpuMutex is still held.
bool GpuRenderer::RenderPasses(int32_t count, StageError* failure, const std::atomic<bool>* cancel) {
    return RunOnReadyFrame(context_.get(), failure, "Begin() was not called", [&](GpuRenderContext& c, StageError& f) {
        const double start = NowMs();
        const bool ok = PassesLocked(c, count, f, cancel);
        const double elapsed = NowMs() - start;
        std::lock_guard<std::mutex> statsLock(c.statsMutex);
        c.stats.passMs += elapsed;
        return ok;
    });
}

}  // namespace owgpu
