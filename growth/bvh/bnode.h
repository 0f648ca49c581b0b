// The BVH node shared by the host builder and every device traversal, and the
// ray/box and ray/triangle tests the traversals have in common. Kept free of the
// standard library's containers so that nvcc compiles it for the device as is.
#pragma once

#include "common/host_device.h"

#include <cstddef>
#include <cstdint>

namespace whbvh {

// 32 bytes with no gaps, the same bytes in host and device memory. Inner nodes have
// count 0 and their children at left and left + 1; a leaf covers the triangle slots
// left .. left + count - 1 of the BVH order.
struct BNode {
    float min[3];
    int32_t left;
    float max[3];
    int32_t count;
};

static_assert(sizeof(BNode) == 32, "BNode is uploaded to the device as is");
static_assert(offsetof(BNode, min) == 0);
static_assert(offsetof(BNode, left) == 12);
static_assert(offsetof(BNode, max) == 16);
static_assert(offsetof(BNode, count) == 28);

// The builder never makes a tree of more levels than this (the root is level 1): a
// traversal that pushes both children of a node and pops one next needs at most this
// many stack entries, which fixed-size device stacks rely on.
inline constexpr int kMaxBvhDepth = 64;

// One axis of the slab test: narrows [tmin, tmax] to the slab [lo, hi]. A NaN slab
// distance leaves the interval as it is. Branch-free: once the interval is empty no
// later axis can reopen it, so the caller checks once after the last axis.
WH_HD inline void BvhSlabAxis(float lo, float hi, float origin, float inv, float& tmin, float& tmax) {
    const float t0 = (lo - origin) * inv;
    const float t1 = (hi - origin) * inv;
    const float nearT = t1 < t0 ? t1 : t0;
    const float farT = t1 < t0 ? t0 : t1;
    tmin = nearT > tmin ? nearT : tmin;
    tmax = farT < tmax ? farT : tmax;
}

// Slab test of a node's box against the ray o + t d, with inv the per-axis inverse of
// d (finite everywhere), restricted to [tmin, tmax]. On a hit writes the entry distance.
// V is any type with float members x, y, z (host vectors, float3, float4).
template <class V>
WH_HD inline bool BvhRayBox(const BNode& node, const V& o, const V& inv, float tmin, float tmax, float& entry) {
    BvhSlabAxis(node.min[0], node.max[0], o.x, inv.x, tmin, tmax);
    BvhSlabAxis(node.min[1], node.max[1], o.y, inv.y, tmin, tmax);
    BvhSlabAxis(node.min[2], node.max[2], o.z, inv.z, tmin, tmax);
    entry = tmin;
    return !(tmax < tmin);
}

// Moller-Trumbore against the triangle with corner a and edges e1, e2. A hit needs
// |det| >= detEps, u in [0, 1], v >= 0, u + v <= 1 and tLow < t < tHigh; on a hit
// writes t and the barycentric weights u, v of the second and third corners.
template <class V>
WH_HD inline bool BvhRayTriangle(const V& o, const V& d, const V& a, const V& e1, const V& e2, float detEps,
                                 float tLow, float tHigh, float& t, float& u, float& v) {
    const float px = d.y * e2.z - d.z * e2.y;
    const float py = d.z * e2.x - d.x * e2.z;
    const float pz = d.x * e2.y - d.y * e2.x;
    const float det = e1.x * px + e1.y * py + e1.z * pz;
    if (!((det < 0.0f ? -det : det) >= detEps)) return false;
    const float sx = o.x - a.x, sy = o.y - a.y, sz = o.z - a.z;
    const float uu = (sx * px + sy * py + sz * pz) / det;
    if (!(uu >= 0.0f && uu <= 1.0f)) return false;
    const float qx = sy * e1.z - sz * e1.y;
    const float qy = sz * e1.x - sx * e1.z;
    const float qz = sx * e1.y - sy * e1.x;
    const float vv = (d.x * qx + d.y * qy + d.z * qz) / det;
    if (!(vv >= 0.0f && uu + vv <= 1.0f)) return false;
    const float tt = (e2.x * qx + e2.y * qy + e2.z * qz) / det;
    if (!(tt > tLow && tt < tHigh)) return false;
    t = tt;
    u = uu;
    v = vv;
    return true;
}

}  // namespace whbvh
