// The builder's side of a BvhBuildWorkspace: the buffers one build works in, and the
// lease that lends them to the build and gives them back to their owner after it.
#pragma once

#include "growth/bvh/bnode.h"
#include "growth/bvh/build_buffer.h"
#include "growth/bvh/bvh_build_workspace.h"
#include "growth/bvh/bvh_node_split.h"
#include "growth/bvh/wide_bvh.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace whbvh {

// After a build its owner keeps the buffers while they hold at most this many bytes
// (about 70 bytes a triangle: a build of the cast structure of five million
// triangles): the plug-ins rebuild their trees over the same targets again and again,
// while a larger build's memory goes back to the system at once.
inline constexpr size_t kKeptWorkspaceBytes = size_t{384} << 20;

namespace build {

// The slots, their bins and the partition's lists, each worker's fragment under
// construction, the node store and the collapse's plan.
struct Workspace {
    BuildBuffer<Prim> prims;
    BuildBuffer<uint8_t> bins;
    BuildBuffer<int32_t> misplaced;
    std::vector<BuildBuffer<BNode>> fragments;  // one per worker
    // Room for the largest tree (2n - 1 nodes); the nodes fill it from the front, so
    // the system backs only the pages they reach.
    BuildBuffer<BNode> nodes;
    size_t nodesReached = 0;
    WideBuildBuffers wide;

    // What the workspace holds in memory.
    size_t Bytes() const;
};

// The owner's buffers for one build, or new ones when it has none (or there is no
// owner). They go back to the owner when the build ends, or throws, unless they grew
// past kKeptWorkspaceBytes; otherwise they are freed.
class WorkspaceLease {
public:
    explicit WorkspaceLease(BvhBuildWorkspace* owner);
    ~WorkspaceLease();
    WorkspaceLease(const WorkspaceLease&) = delete;
    WorkspaceLease& operator=(const WorkspaceLease&) = delete;

    Workspace& operator*() const { return *ws_; }

private:
    BvhBuildWorkspace* owner_;
    std::unique_ptr<Workspace> ws_;
};

}  // namespace build
}  // namespace whbvh
