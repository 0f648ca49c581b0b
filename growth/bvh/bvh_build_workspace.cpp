/*
 * Lends one build its buffers. A WorkspaceLease takes the owner's kept Workspace when there is
 * one, or else makes a new one. When the lease ends it gives the buffers back to the owner if they
 * are within kKeptWorkspaceBytes; otherwise they are freed. Each owner's keptBytes_ is also added
 * into a process-wide counter, so every handover and every Release adjusts both.
 */
#include "growth/bvh/bvh_build_workspace.h"

#include "growth/bvh/bvh_test_control.h"
#include "growth/bvh/workspace_lease.h"

#include <atomic>
#include <utility>

namespace whbvh {
namespace {

// What every owner keeps between builds, for the test control.
std::atomic<size_t> gKeptBytes{0};

}  // namespace

namespace build {

size_t Workspace::Bytes() const {
    // The node store is counted by nodesReached, not by its capacity; bins are one byte per slot.
    size_t bytes = prims.capacity() * sizeof(Prim) + bins.capacity() + misplaced.capacity() * sizeof(int32_t) +
                   nodesReached * sizeof(BNode) + wide.Bytes();
    for (const BuildBuffer<BNode>& f : fragments) bytes += f.capacity() * sizeof(BNode);
    return bytes;
}

WorkspaceLease::WorkspaceLease(BvhBuildWorkspace* owner) : owner_(owner) {
    if (owner_ != nullptr && owner_->kept_) {
        ws_ = std::move(owner_->kept_);
        // exchange zeroes keptBytes_, so a later Release subtracts nothing a second time.
        gKeptBytes.fetch_sub(std::exchange(owner_->keptBytes_, 0), std::memory_order_relaxed);
    } else {
        ws_ = std::make_unique<Workspace>();
    }
}

WorkspaceLease::~WorkspaceLease() {
    if (owner_ == nullptr) return;
    const size_t bytes = ws_->Bytes();
    // An oversized workspace is freed with the lease, and the owner's kept_ stays empty because it
    // was moved out or was never set.
    if (bytes > kKeptWorkspaceBytes) return;
    owner_->kept_ = std::move(ws_);
    owner_->keptBytes_ = bytes;
    gKeptBytes.fetch_add(bytes, std::memory_order_relaxed);
}

}  // namespace build

BvhBuildWorkspace::BvhBuildWorkspace() noexcept = default;

BvhBuildWorkspace::~BvhBuildWorkspace() { Release(); }

void BvhBuildWorkspace::Release() noexcept {
    kept_.reset();
    gKeptBytes.fetch_sub(std::exchange(keptBytes_, 0), std::memory_order_relaxed);
}

namespace testcontrol {

size_t KeptWorkspaceBytes() { return gKeptBytes.load(std::memory_order_relaxed); }

}  // namespace testcontrol
}  // namespace whbvh
