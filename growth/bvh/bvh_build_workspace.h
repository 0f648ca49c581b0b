// The buffers a BVH build works in (slots, bins, the node store, the collapse's plan),
// kept by their owner for its next build: a fresh page costs the kernel a zeroing
// pass, which for a soup of a million triangles takes as long as a good part of the
// build. An owner that rebuilds over the same targets holds one and frees it when it
// goes; a build given none works in buffers of its own and frees them before it
// returns.
#pragma once

#include <cstddef>
#include <memory>

namespace whbvh {

namespace build {
struct Workspace;
class WorkspaceLease;
}  // namespace build

// Serves one build at a time: the owner serialises its builds and Release. What a
// build leaves in it is kept up to kKeptWorkspaceBytes (workspace_lease.h).
class BvhBuildWorkspace {
public:
    BvhBuildWorkspace() noexcept;
    ~BvhBuildWorkspace();
    BvhBuildWorkspace(const BvhBuildWorkspace&) = delete;
    BvhBuildWorkspace& operator=(const BvhBuildWorkspace&) = delete;

    // Gives the buffers back to the system; the next build sizes new ones.
    void Release() noexcept;

private:
    friend class build::WorkspaceLease;
    std::unique_ptr<build::Workspace> kept_;
    size_t keptBytes_ = 0;
};

}  // namespace whbvh
