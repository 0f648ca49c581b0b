// The host's own casting structure: the binary tree collapsed into an 8-wide tree
// whose boxes are stored axis by axis and whose leaves hold their triangles in blocks
// of four, corner A and the two edges precomputed, lane by lane. The cast tests a
// node's eight boxes at once with AVX2 where the processor has it, four at a time with
// SSE2 (which every x86-64 machine has) otherwise, and a block's four triangles at
// once. The device keeps walking the binary BNode tree.
#pragma once

#include "common/default_init_allocator.h"
#include "common/large_page_allocator.h"
#include "common/vec_math.h"
#include "growth/bvh/bnode.h"
#include "growth/bvh/build_buffer.h"

#include <cstdint>
#include <span>
#include <vector>

namespace whbvh {

inline constexpr int kWideChildren = 8;

// Up to eight children: their boxes (empty lanes: min +inf, max -inf, child -1, never
// hit) and what they are: an inner node (`child` its index, `blocks` 0) or a leaf
// (`child` its first block, `blocks` 1 to 4): a binary leaf, or a binary subtree of at
// most eight triangles where one leaf costs rays less than a node, its slots four to
// a block.
struct alignas(64) WideNode {
    float minX[kWideChildren], maxX[kWideChildren], minY[kWideChildren], maxY[kWideChildren];
    float minZ[kWideChildren], maxZ[kWideChildren];
    int32_t child[kWideChildren];
    uint8_t blocks[kWideChildren];
    int32_t pad[6];
};
static_assert(sizeof(WideNode) == 256);

// Up to four consecutive slots, lane by lane: corner A, e1 = B - A and e2 = C - A,
// computed as the binary cast computes them, the input triangle, and the first slot of
// the binary leaf that holds the slot (the tie rule compares it). Empty lanes have
// zero edges (never hit) and triangle -1. Three whole cache lines.
struct alignas(64) TriangleBlock {
    float ax[4], ay[4], az[4];
    float e1x[4], e1y[4], e1z[4];
    float e2x[4], e2y[4], e2z[4];
    int32_t triangle[4];
    int32_t leafFirst[4];
    int32_t firstSlot;  // the slot of lane 0
    int32_t pad[3];
};
static_assert(sizeof(TriangleBlock) == 192);

// A buffer of the host's casting structures: filled on several threads, so not zeroed
// first, and in large pages where the system gives them.
template <class T>
using CastBuffer = std::vector<T, wh::DefaultInitAllocator<T, wh::LargePageAllocator<T>>>;

struct WideBvh {
    CastBuffer<WideNode> nodes;  // root first
    CastBuffer<TriangleBlock> blocks;
};

// The collapse's plan, per binary node; the builder keeps it between builds.
struct WideBuildBuffers {
    BuildBuffer<int8_t> split;
    BuildBuffer<int32_t> triangles;
    BuildBuffer<int8_t> inner;

    size_t Bytes() const { return split.capacity() + triangles.capacity() * sizeof(int32_t) + inner.capacity(); }
};

// The input triangle of each BVH slot: slot k holds triangle index[k x stride].
struct SlotOrder {
    const int32_t* index = nullptr;
    size_t stride = 1;

    int32_t operator[](int32_t slot) const { return index[static_cast<size_t>(slot) * stride]; }
};

// Collapses the binary tree (`order` the input triangle of each slot, `soup` the input
// triangles, 9 floats each) into `wide`, reusing what it holds; an empty tree gives an
// empty one. threads: 0 uses the hardware count.
void BuildWideBvh(std::span<const BNode> nodes, std::span<const float> soup, SlotOrder order, size_t triangles,
                  WideBvh& wide, WideBuildBuffers& buffers, unsigned threads = 0);

// Where a wide cast hit: a block and its lane (block -1: nothing).
struct WideHit {
    int32_t block = -1;
    int lane = 0;
};

// Nearest hit of origin + t dir with 1e-6 < t, by the binary cast's rules; inv is the
// per-axis inverse of dir as the binary cast computes it. Writes t (1e30 when nothing
// is hit). Where triangles tie exactly at the nearest distance, the one a depth-first
// walk that visits the right child first meets first wins: the one in the leaf of the
// highest slots, and within a leaf the lowest slot.
WideHit WideBvhNearest(const WideBvh& wide, const wh::Vec3& origin, const wh::Vec3& dir, const wh::Vec3& inv,
                       float& t);

}  // namespace whbvh
