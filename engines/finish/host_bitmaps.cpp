/*
 * Writes a finished RenderResult into host bitmaps one row at a time. WriteFinalImage runs
 * FinishPixel on each RGBA pixel with the ray through the pixel centre. WriteRenderElement turns
 * coverage alpha and the per-pixel element values into one of twelve element images. Both first
 * check that the bitmap is present and matches the result's size. The finish constants are built
 * once per write by WriterFinish, which joins BuildFinishParams, the host's colour mode and
 * CopyEnvLighting.
 */
#include "engines/finish/host_bitmaps.h"

#include "engines/finish/finish.h"
#include "engines/finish/finish_params.h"
#include "engines/cpu/pixel_ray.h"
#include "engines/records/render_job.h"
#include "platform/host/render/bitmap.h"

#include <algorithm>
#include <vector>

namespace {

// Indexed by element kind, so the order must match the cases of WriteRenderElement: index 1 is the
// transparent final image and 2 the sky.
constexpr const char* kElementNames[kRenderElementKinds] = {
    "WHD Alpha",     "WHD Clouds Only", "WHD Sky Background", "WHD Direct Sun",
    "WHD Skylight GI", "WHD Ground Bounce", "WHD Haze",         "WHD Z Depth",
    "WHD Velocity",  "WHD Thickness",   "WHD Sun Shadow",     "WHD Raw Depth",
};

// Whether the bitmap can take the result: present, the same size, and a result
// whose image holds every pixel.
bool Writable(const Bitmap* bitmap, const RenderResult& result) {
    if (bitmap == nullptr || !ResultImageComplete(result)) return false;
    return bitmap->Width() == result.width && bitmap->Height() == result.height;
}

// The finish constants of a write: the settings (background forced transparent when
// asked), the job's sun and background, the host's colour management and the
// job's environment.
owfinish::FinishConst WriterFinish(const RenderJob& job, const RenderSettings& settings, bool transparent) {
    RenderSettings s = settings;
    // Background mode 0 is what makes FinishPixel leave empty pixels transparent.
    if (transparent) s.background = 0;
    owfinish::FinishConst fc;
    owfinish::BuildFinishParams(&fc, s, owfinish::MakeFloat3(job.sunDir.data()),
                                owfinish::MakeFloat3(job.background.data()));
    const int mode = HostColourMode();
    // Host mode 0 means the renderer applies gamma. Modes 1 (also the fallback with no manager), 2
    // and 3 leave gammaMode 0, and only 2 and 3 set linearMode.
    fc.gammaMode = mode == 0 ? 1 : 0;
    fc.linearMode = (mode == 2 || mode == 3) ? 1 : 0;
    // This must come after BuildFinishParams, whose memset would otherwise wipe the environment
    // block.
    owfinish::CopyEnvLighting(fc, job);
    return fc;
}

owfinish::Float3 CentreRay(const RenderJob& job, int row, int col) {
    owfinish::Float3 d;
    // The ray goes through the pixel centre: row 0, column 0 samples at (0.5, 0.5).
    PixelRay(job, static_cast<float>(col) + 0.5f, static_cast<float>(row) + 0.5f, &d);
    return d;
}

void FinishInto(Bitmap* bitmap, const RenderJob& job, const RenderResult& result, const RenderSettings& settings,
                bool transparent) {
    // The constants are built once for the whole bitmap, not once per pixel.
    const owfinish::FinishConst fc = WriterFinish(job, settings, transparent);
    std::vector<BMM_Color_fl> row(static_cast<size_t>(result.width));
    for (int i = 0; i < result.height; ++i) {
        for (int j = 0; j < result.width; ++j) {
            // Row-major index into 4 floats per pixel: with width 640, row 2, column 3 gives px
            // 1283, so RGBA starts at float 5132.
            const size_t px = static_cast<size_t>(i) * static_cast<size_t>(result.width) + static_cast<size_t>(j);
            const owfinish::Rgba c = owfinish::FinishPixel(fc, &result.image[px * 4], CentreRay(job, i, j));
            row[static_cast<size_t>(j)] = BMM_Color_fl(c.r, c.g, c.b, c.a);
        }
        bitmap->PutPixels(0, i, result.width, row.data());
    }
}

}  // namespace

int HostColourMode() {
    const IColorPipelineMgr* manager = IColorPipelineMgr::GetInstance();
    // With no colour pipeline manager, mode 1 is assumed, which leaves gamma to the host and no
    // linear mode.
    return manager != nullptr ? manager->GetMode() : 1;
}

const char* RenderElementName(int kind) {
    return kind >= 0 && kind < kRenderElementKinds ? kElementNames[kind] : nullptr;
}

void WriteFinalImage(Bitmap* bitmap, const RenderJob& job, const RenderResult& result,
                     const RenderSettings& settings, bool transparent) {
    if (!Writable(bitmap, result)) return;
    FinishInto(bitmap, job, result, settings, transparent);
}

void WriteRenderElement(Bitmap* bitmap, int kind, const RenderJob& job, const RenderResult& result,
                        const RenderSettings& settings) {
    if (!Writable(bitmap, result)) return;
    // Clouds only is the final image with its background forced transparent.
    if (kind == 1) {
        FinishInto(bitmap, job, result, settings, true);
        return;
    }
    owfinish::FinishConst sky{};
    bool envBehind = false;
    // Only the sky element needs finish constants. backgroundMode 1 makes it draw the sky even
    // when the settings ask for another background.
    if (kind == 2) {
        sky = WriterFinish(job, settings, false);
        sky.backgroundMode = 1;
        envBehind = sky.env.present != 0 && sky.env.showBehind != 0;
    }
    // Without a full element block e stays null, and each case falls back to coverage or constant
    // output.
    const bool values = ResultHasElements(result);
    const float exposure = std::max(settings.exposure, 1e-4f);
    const float clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    std::vector<BMM_Color_fl> row(static_cast<size_t>(result.width));
    for (int i = 0; i < result.height; ++i) {
        for (int j = 0; j < result.width; ++j) {
            const size_t px = static_cast<size_t>(i) * static_cast<size_t>(result.width) + static_cast<size_t>(j);
            // Coverage h is alpha clamped to [0, 1]. Below 1e-4 a pixel counts as empty, which
            // guards the divisions by h below.
            const float a = std::max(result.image[px * 4 + 3], 0.0f);
            const float h = std::min(a, 1.0f);
            const bool covered = h > 1e-4f;
            const float* e = values ? &result.elements[px * kElementValues] : nullptr;
            BMM_Color_fl out(0.0f, 0.0f, 0.0f, 1.0f);
            switch (kind) {
                case 0:
                    out = BMM_Color_fl(h, h, h, 1.0f);
                    break;
                case 2: {
                    // An environment behind: as the final image shows it behind an empty
                    // pixel. The procedural sky is made linear only when the host applies
                    // the gamma, whatever the output space (unlike the final image's).
                    const owfinish::Float3 d = CentreRay(job, i, j);
                    if (envBehind) {
                        // Finishing a fully transparent zero pixel yields exactly what the final
                        // image shows behind it; alpha is then forced opaque.
                        const owfinish::Rgba c = owfinish::FinishPixel(sky, clear, d);
                        out = BMM_Color_fl(c.r, c.g, c.b, 1.0f);
                    } else {
                        owfinish::Float3 b = owfinish::ProceduralSkyColour(sky, d);
                        if (sky.gammaMode == 0) b = owfinish::LineariseBackground(sky, b);
                        out = BMM_Color_fl(b.x, b.y, b.z, 1.0f);
                    }
                    break;
                }
                case 3:
                case 4:
                case 5:
                case 6: {
                    // Each light element takes three floats: kind 3 reads from 0, 4 from 3, 5 from
                    // 6 and 6 from 9. The values are scaled by exposure and carry coverage as
                    // alpha.
                    const int base = (kind - 3) * 3;  // sun, skylight, ground bounce, haze
                    out = e != nullptr ? BMM_Color_fl(exposure * e[base], exposure * e[base + 1],
                                                      exposure * e[base + 2], h)
                                       : BMM_Color_fl(0.0f, 0.0f, 0.0f, h);
                    break;
                }
                case 7: {
                    float g = 0.0f;
                    if (e != nullptr && covered) {
                        // Depth is divided by h to undo the coverage weighting, then mapped so
                        // that depthMin is white and depthMin + depthRange is black. For example,
                        // stored 50 at h 0.5 gives 100; with min 0 and range 200 that is g = 0.5.
                        g = std::clamp(1.0f - (e[kElemDepth] / h - settings.depthMin) /
                                                  std::max(settings.depthRange, 0.001f),
                                       0.0f, 1.0f);
                    }
                    out = BMM_Color_fl(g, g, g, 1.0f);
                    break;
                }
                case 8: {
                    float u = 0.0f;
                    float w = 0.0f;
                    if (e != nullptr && covered) {
                        u = e[kElemVelocity] / h * job.velocityScale;
                        w = e[kElemVelocity + 1] / h * job.velocityScale;
                    }
                    // Velocity maps around mid grey: with velRange 10, u = 10 gives red 1 and u =
                    // 0 gives 0.5. Green is flipped, so w = 10 gives 0.
                    const float k = 0.5f / std::max(settings.velRange, 0.01f);
                    out = BMM_Color_fl(k * u + 0.5f, 0.5f - k * w, 0.0f, 1.0f);
                    break;
                }
                case 9: {
                    // Thickness over odRange is capped at 1. Unlike depth, it is neither
                    // unweighted by h nor gated by coverage.
                    const float g =
                        e != nullptr ? std::min(e[kElemThickness] / std::max(settings.odRange, 0.01f), 1.0f) : 0.0f;
                    out = BMM_Color_fl(g, g, g, 1.0f);
                    break;
                }
                case 10: {
                    const float s = e != nullptr && covered ? e[kElemSunShadow] : 0.0f;
                    out = BMM_Color_fl(s, s, s, h);
                    break;
                }
                case 11:
                    // Raw depth is written unnormalised, and empty pixels become fully transparent
                    // rather than black.
                    if (e != nullptr && covered) {
                        const float g = e[kElemDepth] / h;
                        out = BMM_Color_fl(g, g, g, 1.0f);
                    } else {
                        out = BMM_Color_fl(0.0f, 0.0f, 0.0f, 0.0f);
                    }
                    break;
                // Unknown kinds keep the initial opaque black.
                default:
                    break;
            }
            row[static_cast<size_t>(j)] = out;
        }
        bitmap->PutPixels(0, i, result.width, row.data());
    }
}

void FillBitmap(Bitmap* bitmap, float r, float g, float b, float a) {
    // A null or zero-sized bitmap is left alone; otherwise one prebuilt row is written to every
    // line.
    if (bitmap == nullptr) return;
    const int width = bitmap->Width();
    const int height = bitmap->Height();
    if (width <= 0 || height <= 0) return;
    const std::vector<BMM_Color_fl> row(static_cast<size_t>(width), BMM_Color_fl(r, g, b, a));
    for (int i = 0; i < height; ++i) bitmap->PutPixels(0, i, width, row.data());
}
