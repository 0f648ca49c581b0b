// The benchmarks' city soup (bench/growth/bvh) as a GPU mesh scene: flat corner
// normals, planar UVs, one material and `lights` shadow-casting point lights among
// the buildings; and the job of a cloud deck over it.
#pragma once

#include "bench/growth/bvh/bvh_bench_scene.h"
#include "common/hash.h"
#include "common/vec_math.h"
#include "engines/records/mesh_scene.h"
#include "engines/records/render_job.h"

#include <cmath>
#include <memory>
#include <vector>

namespace whbench {

inline std::unique_ptr<owgpu::MeshScene> CityMeshScene(size_t triangles, int lights) {
    std::vector<float> soup = CitySoup(triangles);
    const size_t faces = soup.size() / 9;
    std::vector<float> normals(soup.size()), uvs(6 * faces);
    for (size_t f = 0; f < faces; ++f) {
        const float* p = soup.data() + 9 * f;
        wh::Vec3 n = wh::Cross(wh::Vec3{p[3] - p[0], p[4] - p[1], p[5] - p[2]},
                               wh::Vec3{p[6] - p[0], p[7] - p[1], p[8] - p[2]});
        const float len = wh::Length(n);
        n = len > 0.0f ? n / len : wh::Vec3{0, 0, 1};
        for (size_t k = 0; k < 3; ++k) {
            normals[9 * f + 3 * k] = n.x;
            normals[9 * f + 3 * k + 1] = n.y;
            normals[9 * f + 3 * k + 2] = n.z;
            uvs[6 * f + 2 * k] = p[3 * k] * 0.1f;
            uvs[6 * f + 2 * k + 1] = p[3 * k + 1] * 0.1f;
        }
    }
    auto scene = std::make_unique<owgpu::MeshScene>();
    owgpu::MeshScene& s = *scene;
    s.positions = std::make_shared<const std::vector<float>>(std::move(soup));
    s.normals = std::make_shared<const std::vector<float>>(std::move(normals));
    s.uvs = std::make_shared<const std::vector<float>>(std::move(uvs));
    s.faceMaterials.assign(faces, 0);
    s.materials.resize(1);
    wh::Xorshift32Rng rng{99};
    for (int i = 0; i < lights; ++i) {
        owgpu::MeshLight l;
        const float x = rng.Next01() * kCitySize, y = rng.Next01() * kCitySize;
        l.position[0] = x;
        l.position[1] = y;
        l.position[2] = TerrainHeight(x, y) + 10.0f + rng.Next01() * 30.0f;
        l.color[0] = l.color[1] = l.color[2] = 5000.0f;
        l.decayRadius = 10.0f;
        s.lights.push_back(l);
    }
    s.geometryVersion = 1;
    s.contentHash = owgpu::MeshContentHash(s);
    return scene;
}

// A deck 1 km up over the 2 km city, seen from a street at its south edge looking
// north 12 degrees up, with grids of 2 M voxels near and far; the caller adds the
// city as the job's mesh scene when the frame should show it.
inline RenderJob CityDeckJob(int width, int height) {
    RenderJob job;
    job.width = width;
    job.height = height;
    job.fov = 1.0f;
    const float pitch = 12.0f * 0.017453292f, c = std::cos(pitch), s = std::sin(pitch);
    job.camera = {1000.0f, -300.0f, 40.0f, 1.0f, 0.0f, 0.0f, 0.0f, -s, c, 0.0f, -c, -s};
    job.prevCamera = job.camera;
    job.settings.gridMillions = 2;
    job.settings.farMillions = 2;
    CloudDeck deck;
    deck.params.octaves = 3;
    deck.params.coverage = 0.7f;
    deck.params.baseAltitude = 900.0f;
    deck.params.thickness = 700.0f;
    deck.boxMin = {-2000.0f, -2000.0f, 900.0f};
    deck.boxMax = {4000.0f, 4000.0f, 1900.0f};
    deck.boxCentre = {1000.0f, 1000.0f, 1400.0f};
    CloudVolume volume;
    volume.decks.push_back(deck);
    job.volumes.push_back(volume);
    return job;
}

}  // namespace whbench
