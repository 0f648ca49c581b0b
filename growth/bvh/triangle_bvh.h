// Bounding-volume hierarchy over a triangle soup (9 floats per triangle: corners A,
// B, C), built with a binned surface-area heuristic on several threads, and the CPU
// nearest-hit ray cast. Both deliverables build with it; the node layout is the one
// the device traversals walk.
#pragma once

#include "common/vec_math.h"
#include "growth/bvh/bnode.h"
#include "growth/bvh/bvh_build_workspace.h"
#include "growth/bvh/wide_bvh.h"

#include <cstdint>
#include <span>
#include <vector>

namespace whbvh {

// Above this many triangles (with two threads or more) subtrees are built in parallel
// and grafted into the main tree.
inline constexpr size_t kParallelBuildAbove = 200000;

// Node and slot indices are 32-bit and a tree has up to 2n - 1 nodes: larger soups
// are refused rather than built with wrapped indices.
inline constexpr size_t kMaxBvhTriangles = 0x3FFFFFFF;

// The CPU ray-cast structure: nodes, the soup rewritten in BVH slot order (slot k holds
// the 9 floats of input triangle order[k]) and the slot-to-input-triangle order, plus
// the host's wide tree that the cast walks. A structure built only for casting holds
// the wide tree alone.
struct TriangleBvh {
    CastBuffer<BNode> nodes;
    CastBuffer<float> triangles;
    std::vector<int32_t> order;
    WideBvh wide;

    // Nothing to cast into.
    bool Empty() const { return nodes.empty() && wide.nodes.empty(); }
    // Empties every array and keeps their memory for the next build.
    void Clear() {
        nodes.clear();
        triangles.clear();
        order.clear();
        wide.nodes.clear();
        wide.blocks.clear();
    }
};

// Clears nodes and order and builds the hierarchy over the soup's whole triangles.
// False (with both empty) when the soup holds no triangle or more than kMaxBvhTriangles.
// threads: 0 uses the hardware thread count. Every count gives the same order and the
// same tree; above kParallelBuildAbove triangles, builds on two threads or more number
// the nodes differently from a build on one. No tree has more than kMaxBvhDepth levels:
// a binned split that would take a side past them halves the node at the median of its
// centres instead. workspace: the caller's buffers for its builds (bvh_build_workspace.h);
// null builds in buffers that go when the build returns. Either gives the same tree.
bool BvhBuild(std::span<const float> triangles, std::vector<BNode>& nodes, std::vector<int32_t>& order,
              unsigned threads = 0, BvhBuildWorkspace* workspace = nullptr);

// Clears bvh, then builds it over the soup, fills its triangles in slot order and
// collapses its wide tree. A structure rebuilt in place reuses its memory.
void BvhBuildAndReorder(TriangleBvh& bvh, std::span<const float> triangles, unsigned threads = 0,
                        BvhBuildWorkspace* workspace = nullptr);

// The same for a caller that only casts: builds the wide tree alone (nodes, triangles
// and order stay empty), the same cast results for less time and memory.
void BvhBuildForCasting(TriangleBvh& bvh, std::span<const float> triangles, unsigned threads = 0,
                        BvhBuildWorkspace* workspace = nullptr);

// Nearest hit of the ray origin + t dir (dir need not be unit length) with t above
// 1e-6. On a hit returns true and writes t, the unit face normal turned against the
// ray and the input triangle index. On a non-empty BVH t reads 1e30 after a miss;
// normal and triangle are written only on a hit. Safe to call from many threads.
// Walks the wide tree (the binary one when a caller filled nodes without it); where
// triangles tie exactly at the nearest distance, the one a depth-first walk of the
// binary tree that visits the right child first meets first wins, whichever is walked.
bool BvhRayCast(const TriangleBvh& bvh, const wh::Vec3& origin, const wh::Vec3& dir, float& t, wh::Vec3& normal,
                int32_t& triangle);

}  // namespace whbvh
