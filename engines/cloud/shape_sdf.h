// A mesh turned into a regular grid of signed distances (negative inside), the
// source of cloud shapes. Inside is a majority vote of three axis-aligned parity
// tests, so meshes that are not closed still give a usable field.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/default_init_allocator.h"
#include "common/vec_math.h"

namespace olshape {

inline constexpr int kMaxShapeResolution = 512;
inline constexpr int kMinShapeResolution = 16;
inline constexpr int64_t kMaxShapeVoxels = 200000000;
inline constexpr double kThinPassVoxelBudget = 4.8e7;

struct ShapeSDF {
    int32_t nx = 0, ny = 0, nz = 0;  // each at least 4 once built
    wh::Vec3 origin;                 // centre of voxel (0, 0, 0)
    float voxel = 1.0f;              // voxel edge (m)
    wh::Vec3 meshMin, meshMax;       // bounds of the input points
    // metres, x fastest, then y, then z; filled on several threads, so not zeroed first
    std::vector<float, wh::DefaultInitAllocator<float>> distances;
    int64_t insideCount = 0;
    int64_t surfaceCount = 0;
    float thickness = 0.0f;          // largest inside depth (m), at least half a voxel
};

// A new empty field: every count 0, voxel 1, no distances.
std::shared_ptr<ShapeSDF> MakeShapeSDF();

// Builds the field of a mesh (points: x y z per point; triangles: three point indices
// each) with `resolution` voxels (clamped to 16..512) across the largest extent padded
// by `band` on every side; shapes less than five voxels deep are voxelised again more
// finely. False with an error text when nothing could be built; out is then unchanged.
// threads: 0 uses the hardware count; every count gives the same field.
bool BuildShapeSDF(const std::vector<float>& points, const std::vector<int32_t>& triangles, int resolution, float band,
                   ShapeSDF* out, std::string& error, unsigned threads = 0);

// One voxelisation at voxel size h with `band` metres of padding. False with an error
// text (out unchanged) on bad input, more than kMaxShapeVoxels voxels, or a mesh that
// marks no voxel.
bool VoxeliseMeshSDF(const std::vector<float>& points, const std::vector<int32_t>& triangles, float h, float band,
                     ShapeSDF* out, std::string& error, unsigned threads = 0);

// The voxel size of the finer pass for a shape of the given thickness voxelised at h,
// or 0 when the shape is deep enough (or the finer size would not be finer): a fifth
// of the thickness, at least 0.2 h, and coarse enough to keep the padded box within
// kThinPassVoxelBudget voxels.
float ThinShapeVoxelSize(float thickness, float h, float band, const wh::Vec3& extent);

}  // namespace olshape
