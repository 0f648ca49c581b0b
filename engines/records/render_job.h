// Everything one frame needs, as the renderer's host side hands it to the engines:
// the scene walk's result, the cloud volumes with their host transforms, and the job.
// These records hold host matrices, so they live apart from the host-free engines.
#pragma once

#include "engines/records/cloud_layer.h"
#include "engines/records/env_image.h"
#include "engines/records/frame_params.h"
#include "engines/records/lightning_records.h"
#include "engines/records/mesh_scene.h"
#include "engines/records/render_settings.h"
#include "engines/cloud/shape_sdf.h"
#include "engines/records/vdb_grid.h"
#include "platform/host/maths/matrix3.h"
#include "platform/host/maths/point3.h"

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class INode;

// One volume of one scene node.
struct CloudVolume {
    std::vector<CloudDeck> decks;
    Matrix3 toWorld;  // volume space to world metres; identity by default
    Matrix3 toLocal;  // its inverse
    uint32_t handle = 0;  // node handle; tornado grids XOR (grid index + 1) << 28
    std::shared_ptr<const olcloud::VdbGrid> grid;
    uint64_t gridStamp = 0;
    olcloud::VolumeMaterial material;
    std::shared_ptr<const olshape::ShapeSDF> shape;
    std::shared_ptr<const std::vector<float>> densityMap;  // 512 x 512 baked luminance

    CloudVolume() { olcloud::InitVolumeMaterial(&material); }
};

// The result of one scene walk.
struct GatheredScene {
    std::vector<CloudVolume> volumes;
    bool sunLocked = false;  // a sun-class light was found; later lights are ignored
    bool sunFound = false;
    std::array<float, 3> sunDir{0.5f, 0.3f, 0.6f};
    std::array<float, 3> background{0.5f, 0.5f, 0.5f};
    std::unordered_map<uint64_t, Point3> tallPoints;  // highest mesh vertex per 30 m cell
    std::vector<float> strikeTargets;                 // x, y, z each
    std::vector<INode*> meshNodes;
    std::vector<owgpu::BoltSegment> boltSegments;
    std::vector<owgpu::FlashLight> flashLights;
    RenderSettings settings;
    float unitScale = 1.0f;  // metres per scene unit
    bool fixedShapeResolution = false;
    bool skyHelperRead = false;

    GatheredScene() { InitRenderSettings(&settings); }
};

// One frame: a private settings copy, the camera now and a frame earlier, the volumes,
// lightning and the shared scene geometry and environment.
struct RenderJob {
    std::vector<CloudVolume> volumes;
    RenderSettings settings;
    std::array<float, 12> camera{};  // position, then unit X, Y, Z; the view looks along -Z
    std::array<float, 12> prevCamera{};
    int32_t prevCameraValid = 0;
    float fov = 0.9f;
    int32_t ortho = 0;
    float orthoWidth = 1000.0f;  // scene units, before the unit scale
    int32_t width = 640;
    int32_t height = 360;
    std::array<float, 3> sunDir{0.3f, 0.2f, 0.9f};
    std::array<float, 3> background{0.5f, 0.5f, 0.5f};
    float frameTime = 1.0f / 24.0f;
    float velocityScale = 1.0f;
    float timeSeconds = 0.0f;
    int32_t hasElements = 0;
    int32_t preview = 0;
    std::vector<float> strikeTargets;  // x, y, z each
    std::vector<owgpu::BoltSegment> boltSegments;
    std::vector<owgpu::FlashLight> flashLights;
    std::shared_ptr<owgpu::MeshScene> meshScene;
    float aperture = 0.0f;
    float focusDistance = 0.0f;
    float shutter = 0.5f;
    int32_t motionBlur = 0;
    int32_t materialEditor = 0;
    std::shared_ptr<owgpu::EnvImage> envImage;
    float envMul = 1.0f;
    float envRotation = 0.0f;

    RenderJob() { InitRenderSettings(&settings); }
};

// Every default above; the settings get their built-in defaults, not the process-wide values.
void InitRenderJob(RenderJob* job);
void InitGatheredScene(GatheredScene* scene);

CloudVolume MakeCloudVolume();
// Back to the defaults, releasing the grid, shape and density-map shares.
void DestroyCloudVolume(CloudVolume* volume);

// One layer per deck, volumes in order and decks in order within each.
void FlattenDecks(const RenderJob& job, std::vector<CloudLayer>* out);

FrameParams* BuildFrameParams(FrameParams* out, const RenderJob& job);

// The camera frame in world space from a world-to-camera matrix: the inverse's
// translation, then its rows 0, 1, 2 normalised.
std::array<float, 12> CameraRows(const Matrix3& worldToCamera);
// Rows 0 to 3, three floats each.
std::array<float, 12> MatrixRows(const Matrix3& m);
