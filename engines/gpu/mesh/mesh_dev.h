// The device record of the uploaded mesh scene, passed by value to every pass. Every
// per-triangle array is in BVH leaf order; triangleCount is 0 when no mesh is uploaded.
#pragma once

#include "engines/records/mesh_scene.h"
#include "growth/bvh/bnode.h"
#include "platform/cuda/runtime.h"

#include <stddef.h>
#include <stdint.h>

namespace owgpu {

// Entries of a device thread's BVH traversal stack. A tree deeper than this many levels
// (root = 1) can lose hits: the upload reports such a tree.
inline constexpr int kTraceStackSize = 64;

struct MeshDev {
    const whbvh::BNode* nodes;      // root first
    const float4* triangles;        // P0, P1 - P0, P2 - P0 per triangle
    const float4* normals;          // corner normals N0, N1, N2
    const float* uvs;               // (u, v) of corners 0, 1, 2
    const int32_t* materialIds;
    const MeshMaterial* materials;
    const uint64_t* textures;       // one texture object per scene texture, 0 where its upload failed
    const MeshLight* lights;
    int32_t triangleCount;
    int32_t nodeCount;
    int32_t materialCount;
    int32_t textureCount;
    int32_t lightCount;
    float sceneSize;                // diagonal of the root box
    const uint32_t* cornerBase;     // packed corner colours, or null
    const uint32_t* cornerEmission;
};
static_assert(sizeof(MeshDev) == 104 && alignof(MeshDev) == 8);
static_assert(offsetof(MeshDev, lights) == 56);
static_assert(offsetof(MeshDev, triangleCount) == 64);
static_assert(offsetof(MeshDev, sceneSize) == 84);
static_assert(offsetof(MeshDev, cornerBase) == 88);
static_assert(offsetof(MeshDev, cornerEmission) == 96);

// A ray's hit on the mesh, handed from the pass kernel to the shading.
struct MeshHit {
    float t;           // distance along the ray
    int32_t triangle;  // BVH order
    float u, v;        // weights of corners 1 and 2; corner 0 has 1 - u - v
};
static_assert(sizeof(MeshHit) == 16 && alignof(MeshHit) == 4);
static_assert(offsetof(MeshHit, triangle) == 4);
static_assert(offsetof(MeshHit, u) == 8);
static_assert(offsetof(MeshHit, v) == 12);

}  // namespace owgpu
