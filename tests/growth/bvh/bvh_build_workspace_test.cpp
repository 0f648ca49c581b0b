#include "growth/bvh/bvh_test_control.h"
#include "growth/bvh/triangle_bvh.h"
#include "tests/growth/bvh/bvh_test_soups.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace whbvh {
namespace {

using testcontrol::KeptWorkspaceBytes;
using testing::RandomSoup;

template <class Buffer>
bool SameBytes(const Buffer& a, const Buffer& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0);
}

// A build without a workspace gives its buffers back before it returns; an owner's
// workspace keeps them until it is released or goes, and a rebuild in it adds nothing.
TEST(BvhBuildWorkspace, BuffersStayOnlyWithTheirOwner) {
    const size_t n = 30000;
    const std::vector<float> soup = RandomSoup(n, 3);
    ASSERT_EQ(KeptWorkspaceBytes(), 0u);
    std::vector<BNode> nodes;
    std::vector<int32_t> order;
    TriangleBvh bvh;
    ASSERT_TRUE(BvhBuild(soup, nodes, order, 4));
    BvhBuildAndReorder(bvh, soup, 4);
    BvhBuildForCasting(bvh, soup, 4);
    EXPECT_EQ(KeptWorkspaceBytes(), 0u);

    {
        BvhBuildWorkspace first;
        BvhBuildForCasting(bvh, soup, 1, &first);
        const size_t one = KeptWorkspaceBytes();
        EXPECT_GE(one, 37 * n) << "the slots, their bins and the partition's list at least";
        {
            BvhBuildWorkspace second;
            BvhBuildForCasting(bvh, soup, 1, &second);
            EXPECT_EQ(KeptWorkspaceBytes(), 2 * one);
            BvhBuildForCasting(bvh, soup, 1, &second);
            EXPECT_EQ(KeptWorkspaceBytes(), 2 * one);
        }
        EXPECT_EQ(KeptWorkspaceBytes(), one);
        first.Release();
        EXPECT_EQ(KeptWorkspaceBytes(), 0u);
        // A released workspace serves the next build as a new one.
        BvhBuildForCasting(bvh, soup, 1, &first);
        EXPECT_EQ(KeptWorkspaceBytes(), one);
    }
    EXPECT_EQ(KeptWorkspaceBytes(), 0u);
}

// One workspace serving builds of every kind, larger and smaller, on different thread
// counts, gives each the tree a build in buffers of its own gives.
TEST(BvhBuildWorkspace, BuildsInAReusedWorkspaceGiveTheTreesOfFreshOnes) {
    enum Kind { kBinary, kReorder, kCast };
    const struct {
        size_t triangles;
        Kind kind;
        unsigned threads;
    } steps[] = {
        {kParallelBuildAbove + 20000, kCast, 8},
        {5000, kBinary, 3},
        {kParallelBuildAbove + 10000, kBinary, 8},  // numbered as grafted subtree tasks
        {30000, kReorder, 1},
        {12000, kCast, 2},
    };
    BvhBuildWorkspace workspace;
    uint32_t seed = 40;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.triangles);
        const std::vector<float> soup = RandomSoup(s.triangles, ++seed);
        if (s.kind == kBinary) {
            std::vector<BNode> nodes, freshNodes;
            std::vector<int32_t> order, freshOrder;
            ASSERT_TRUE(BvhBuild(soup, freshNodes, freshOrder, s.threads));
            ASSERT_TRUE(BvhBuild(soup, nodes, order, s.threads, &workspace));
            EXPECT_TRUE(SameBytes(nodes, freshNodes));
            EXPECT_EQ(order, freshOrder);
            continue;
        }
        TriangleBvh bvh, fresh;
        const auto build = s.kind == kCast ? BvhBuildForCasting : BvhBuildAndReorder;
        build(fresh, soup, s.threads, nullptr);
        build(bvh, soup, s.threads, &workspace);
        EXPECT_TRUE(SameBytes(bvh.nodes, fresh.nodes));
        EXPECT_TRUE(SameBytes(bvh.triangles, fresh.triangles));
        EXPECT_EQ(bvh.order, fresh.order);
        EXPECT_TRUE(SameBytes(bvh.wide.nodes, fresh.wide.nodes));
        EXPECT_TRUE(SameBytes(bvh.wide.blocks, fresh.wide.blocks));
    }
}

}  // namespace
}  // namespace whbvh
