/*
 * Resets the host-side job records and converts them to the flat forms the engines read: matrices
 * as 12-float rows, cloud decks as CloudLayer records and the job as FrameParams. FlattenDecks and
 * BuildFrameParams store raw pointers into the job (grid, mesh scene, environment image and the
 * strike, bolt and flash arrays) instead of copies, so the job must stay alive and unchanged while
 * those layers or params are read.
 */
#include "engines/records/render_job.h"

#include <algorithm>
#include <cmath>

// Assigning a fresh record runs the constructor, so the settings get InitRenderSettings defaults,
// not the global values.
void InitRenderJob(RenderJob* job) { *job = RenderJob(); }

void InitGatheredScene(GatheredScene* scene) { *scene = GatheredScene(); }

CloudVolume MakeCloudVolume() { return CloudVolume(); }

void DestroyCloudVolume(CloudVolume* volume) { *volume = CloudVolume(); }

std::array<float, 12> MatrixRows(const Matrix3& m) {
    std::array<float, 12> rows{};
    // Rows 0 to 2 fill floats 0 to 8 and row 3 fills floats 9 to 11.
    for (int r = 0; r < 4; ++r) {
        const Point3 p = m.GetRow(r);
        rows[static_cast<size_t>(3 * r)] = p.x;
        rows[static_cast<size_t>(3 * r + 1)] = p.y;
        rows[static_cast<size_t>(3 * r + 2)] = p.z;
    }
    return rows;
}

std::array<float, 12> CameraRows(const Matrix3& worldToCamera) {
    // The inverse is camera-to-world: its row 3 is the camera position in world space and rows 0
    // to 2 are its axes.
    const Matrix3 cameraToWorld = Inverse(worldToCamera);
    std::array<float, 12> rows{};
    const Point3 origin = cameraToWorld.GetRow(3);
    rows[0] = origin.x;
    rows[1] = origin.y;
    rows[2] = origin.z;
    for (int r = 0; r < 3; ++r) {
        // Axes are normalised to remove any scale; the origin keeps its length.
        const Point3 axis = cameraToWorld.GetRow(r).Normalize();
        rows[static_cast<size_t>(3 + 3 * r)] = axis.x;
        rows[static_cast<size_t>(4 + 3 * r)] = axis.y;
        rows[static_cast<size_t>(5 + 3 * r)] = axis.z;
    }
    return rows;
}

void FlattenDecks(const RenderJob& job, std::vector<CloudLayer>* out) {
    out->clear();
    for (const CloudVolume& volume : job.volumes) {
        // Converted once per volume and copied into each of its decks.
        const std::array<float, 12> toLocal = MatrixRows(volume.toLocal);
        const std::array<float, 12> toWorld = MatrixRows(volume.toWorld);
        for (size_t d = 0; d < volume.decks.size(); ++d) {
            const CloudDeck& deck = volume.decks[d];
            CloudLayer layer;  // starts from the record defaults, then takes the deck's copies
            layer.params = deck.params;
            layer.boxMin = deck.boxMin;
            layer.boxMax = deck.boxMax;
            layer.resolutionFactor = deck.resolutionFactor;
            layer.toLocalRows = toLocal;
            layer.toWorldRows = toWorld;
            // Handle in the bits above 8, deck index in the low 8: handle 5, deck 2 gives 0x502,
            // which is 1282.
            layer.id = static_cast<int64_t>((static_cast<uint64_t>(volume.handle) << 8) | static_cast<uint64_t>(d));
            layer.grid = volume.grid.get();
            layer.gridStamp = volume.gridStamp;
            layer.material = volume.material;
            out->push_back(layer);
        }
    }
}

namespace {

// Clamps to the largest int32 so a huge size cannot wrap to a negative count.
int32_t CountOf(size_t n) { return static_cast<int32_t>(std::min<size_t>(n, 0x7FFFFFFF)); }

}  // namespace

FrameParams* BuildFrameParams(FrameParams* out, const RenderJob& job) {
    *out = FrameParams();
    out->width = job.width;
    out->height = job.height;
    out->camera = job.camera;
    out->fov = job.fov;
    out->ortho = job.ortho;
    out->orthoWidth = job.orthoWidth;
    out->prevCamera = job.prevCamera;
    out->prevFov = job.fov;
    out->prevOrtho = job.ortho;
    out->prevOrthoWidth = job.orthoWidth;
    out->prevCameraValid = job.prevCameraValid;
    out->sunDir = job.sunDir;
    out->background = job.background;
    out->frameTime = job.frameTime;
    out->hasElements = job.hasElements;
    out->preview = job.preview;
    out->timeSeconds = job.timeSeconds;
    // An empty vector yields null with a count of 0; leftover floats are dropped, so 7 floats give
    // 2 targets.
    out->strikeTargets = job.strikeTargets.empty() ? nullptr : job.strikeTargets.data();
    out->strikeTargetCount = CountOf(job.strikeTargets.size() / 3);
    out->meshScene = job.meshScene.get();
    out->aperture = job.aperture;
    out->focusDistance = job.focusDistance;
    out->motionBlur = job.motionBlur;
    out->shutter = job.shutter;
    out->materialEditor = job.materialEditor;
    out->envImage = job.envImage.get();
    out->envMul = job.envMul;
    out->envRotation = job.envRotation;
    // Taken from the job's private settings copy, not the process-wide record.
    out->envSun = job.settings.envSun;
    out->boltSegments = job.boltSegments.empty() ? nullptr : job.boltSegments.data();
    out->boltSegmentCount = CountOf(job.boltSegments.size());
    out->flashLights = job.flashLights.empty() ? nullptr : job.flashLights.data();
    out->flashLightCount = CountOf(job.flashLights.size());
    return out;
}
