// GpuRenderer::Resolve and GpuRenderer::ResolveWindow: the accumulated passes read out
// under GpuMutex as the mean linear image (denoised when the frame keeps guides) with
// its element values, or as the display image of the playback window.
#include "engines/gpu/gpu_renderer.h"

#include "engines/gpu/gpu_context.h"
#include "engines/gpu/gpu_device.h"
#include "engines/gpu/ready_frame.h"
#include "engines/gpu/resolve/denoise.h"
#include "engines/gpu/resolve/denoise_kernels.h"
#include "engines/gpu/resolve/finish_kernel.h"

namespace owgpu {
namespace {

// The launch just made, and for the last one the device's completion.
cudaError_t LaunchResult(bool last) {
    // Only the last launch of a sequence waits for the device, so an error raised while an earlier
    // kernel ran shows up at that final synchronise.
    cudaError_t e = cudaGetLastError();
    if (e == cudaSuccess && last) e = cudaDeviceSynchronize();
    return e;
}

bool Download(void* to, const void* from, size_t bytes, const char* stage, StageError& failure) {
    const cudaError_t e = cudaMemcpy(to, from, bytes, cudaMemcpyDeviceToHost);
    return e == cudaSuccess || CudaFailure(&failure, stage, e);
}

// Prep, the a-trous passes ping-ponging between the two colour buffers with doubling
// steps, and the remodulation; the result, already divided by the sample count, is
// downloaded into `image`.
bool Denoise(GpuRenderContext& c, float invSamples, float* image, StageError& failure) {
    const int32_t w = c.width, h = c.height;
    float4* const* b = c.denoise;
    (void)cudaGetLastError();  // an error left by an earlier call is not these launches'
    // Prep writes the mean colour (accumulation times invSamples), demodulated, into kColourA,
    // which the first filter pass reads.
    LaunchDenoisePrep(c.accumulation, b[kNormalGuide], b[kAlbedoGuide], invSamples, w, h, b[kColourA], b[kMeanNormal],
                      b[kMeanAlbedo]);
    cudaError_t e = LaunchResult(false);
    const int32_t samples = c.samples.load();
    // At 16 samples: 4 passes with steps 1, 2, 4 and 8, and sigma 0.12 x sqrt(max(16 / 16, 1)) =
    // 0.12; at 4 samples: 5 passes and sigma 0.24.
    const int32_t passes = DenoisePassCount(samples);
    const float sigma = DenoiseSigma(samples);
    float4* in = b[kColourA];
    float4* out = b[kColourB];
    // Stops at the first error, so no later kernel is queued.
    for (int32_t k = 0, step = 1; k < passes && e == cudaSuccess; ++k, step *= 2) {
        LaunchDenoisePass(in, out, b[kMeanNormal], b[kMeanAlbedo], w, h, step, sigma);
        e = LaunchResult(false);
        // After the swap, `in` holds the latest filtered image and `out` the buffer the next pass
        // overwrites.
        float4* filtered = out;
        out = in;
        in = filtered;
    }
    if (e == cudaSuccess) {
        // Remodulates in place the last pass's output; this launch is the only one that
        // synchronises.
        LaunchDenoiseFinish(in, b[kMeanAlbedo], w, h);
        e = LaunchResult(true);
    }
    if (e != cudaSuccess) return CudaFailure(&failure, "denoise", e);
    // Copies w x h float4 values, exactly the 4 floats per pixel that `image` holds.
    return Download(image, in, static_cast<size_t>(w) * static_cast<size_t>(h) * sizeof(float4), "denoise", failure);
}

bool ResolveLocked(GpuRenderContext& c, RenderResult* out, StageError& failure) {
    const int32_t samples = c.samples.load();
    const size_t pixels = static_cast<size_t>(c.width) * static_cast<size_t>(c.height);
    out->width = c.width;
    out->height = c.height;
    out->samples = samples;
    out->image.assign(pixels * 4, 0.0f);
    // With no samples the factor is 1, so the raw accumulation is returned unscaled.
    const float invSamples = samples > 0 ? 1.0f / static_cast<float>(samples) : 1.0f;

    // Denoises only with the option on, at least one sample, and every denoise buffer allocated.
    bool guides = c.denoiseOn != 0 && samples > 0;
    for (const float4* buffer : c.denoise) guides = guides && buffer != nullptr;
    if (guides) {
        if (!Denoise(c, invSamples, out->image.data(), failure)) return false;
    } else {
        if (!Download(out->image.data(), c.accumulation, pixels * sizeof(float4), "image download", failure))
            return false;
        // The plain path turns sums into means on the host, where Denoise did it in prep.
        for (float& v : out->image) v *= invSamples;
    }

    // Element values are kElementValues floats per pixel and are also scaled to means.
    if (c.elementsOn != 0 && c.elements != nullptr) {
        const size_t count = pixels * static_cast<size_t>(kElementValues);
        out->elements.assign(count, 0.0f);
        if (!Download(out->elements.data(), c.elements, count * sizeof(float), "element download", failure))
            return false;
        for (float& v : out->elements) v *= invSamples;
    } else {
        // Cleared when elements are off, so a reused RenderResult keeps no values from an earlier
        // resolve.
        out->elements.clear();
    }
    return true;
}

bool WindowLocked(GpuRenderContext& c, std::vector<uint8_t>* out, StageError& failure) {
    const int32_t samples = c.samples.load();
    // 0 and 1 samples both divide by 1.
    const float invSamples = 1.0f / static_cast<float>(samples > 1 ? samples : 1);
    const ViewDev& v = c.view;
    (void)cudaGetLastError();
    LaunchFinishKernel(c.finish, v.camera, v.tanHalfFov, v.aspect, v.halfOrthoWidth, c.width, c.height,
                       c.accumulation, invSamples, c.window);
    const cudaError_t e = LaunchResult(true);
    if (e != cudaSuccess) return CudaFailure(&failure, "finish kernel", e);
    const size_t bytes = static_cast<size_t>(c.width) * static_cast<size_t>(c.height) * sizeof(uchar4);
    // 4 bytes per pixel, matching the uchar4 the finish kernel writes.
    out->assign(bytes, 0);
    return Download(out->data(), c.window, bytes, "window download", failure);
}

}  // namespace

bool GpuRenderer::Resolve(RenderResult* out, std::string* error) {
    StageError failure;
    const bool ok = Resolve(out, &failure);
    // The text is moved out by swap; it is empty on success because RunOnReadyFrame clears the
    // failure.
    if (error != nullptr) error->swap(failure.text);
    return ok;
}

bool GpuRenderer::Resolve(RenderResult* out, StageError* failure) {
    return RunOnReadyFrame(context_.get(), failure, "nothing rendered",
                           [out](GpuRenderContext& c, StageError& f) { return ResolveLocked(c, out, f); });
}

bool GpuRenderer::ResolveWindow(std::vector<uint8_t>* out, std::string* error) {
    StageError failure;
    const bool ok = ResolveWindow(out, &failure);
    if (error != nullptr) error->swap(failure.text);
    return ok;
}

bool GpuRenderer::ResolveWindow(std::vector<uint8_t>* out, StageError* failure) {
    return RunOnReadyFrame(context_.get(), failure, "nothing rendered", [out](GpuRenderContext& c, StageError& f) {
        // A frame without a window buffer gets the same text as one that is not ready.
        if (c.window == nullptr) {
            f.text = "nothing rendered";
            return false;
        }
        return WindowLocked(c, out, f);
    });
}

}  // namespace owgpu
