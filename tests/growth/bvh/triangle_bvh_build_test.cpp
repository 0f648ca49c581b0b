#include "common/fork_join_test_control.h"
#include "growth/bvh/triangle_bvh.h"
#include "tests/growth/bvh/bvh_test_soups.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace whbvh {
namespace {

using testing::ExpectValidTree;
using testing::RandomSoup;

// The tree read depth first, left child first: the same sequence means the same tree,
// whatever the node numbering.
std::vector<BNode> Canonical(const std::vector<BNode>& nodes) {
    std::vector<BNode> out;
    std::vector<int32_t> stack{0};
    while (!stack.empty()) {
        BNode node = nodes[stack.back()];
        stack.pop_back();
        if (node.count == 0) {
            stack.push_back(node.left + 1);
            stack.push_back(node.left);
            node.left = -1;
        }
        out.push_back(node);
    }
    return out;
}

bool SameBytes(const std::vector<BNode>& a, const std::vector<BNode>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(BNode)) == 0;
}

struct FailThreadStarts {
    FailThreadStarts() { wh::testcontrol::SetFailThreadStarts(true); }
    ~FailThreadStarts() { wh::testcontrol::SetFailThreadStarts(false); }
};

TEST(BvhBuild, EmptySoupBuildsNothing) {
    std::vector<BNode> nodes(3);
    std::vector<int32_t> order(3, 7);
    const std::vector<float> partial(8, 1.0f);  // less than one whole triangle
    for (const std::vector<float>& soup : {std::vector<float>{}, partial}) {
        EXPECT_FALSE(BvhBuild(soup, nodes, order));
        EXPECT_TRUE(nodes.empty());
        EXPECT_TRUE(order.empty());

        TriangleBvh bvh;
        bvh.triangles.assign(9, 0.0f);
        BvhBuildAndReorder(bvh, soup);
        EXPECT_TRUE(bvh.nodes.empty() && bvh.triangles.empty() && bvh.order.empty());

        float t = 5.0f;
        wh::Vec3 normal{9, 9, 9};
        int32_t tri = 42;
        EXPECT_FALSE(BvhRayCast(bvh, {0, 0, 0}, {0, 0, 1}, t, normal, tri));
        EXPECT_EQ(t, 5.0f);
        EXPECT_EQ(tri, 42);
    }
}

TEST(BvhBuild, OneToFourTrianglesMakeOneLeaf) {
    const std::vector<float> soup = RandomSoup(4, 3);
    for (size_t n = 1; n <= 4; ++n) {
        const std::span<const float> part(soup.data(), 9 * n);
        std::vector<BNode> nodes;
        std::vector<int32_t> order;
        ASSERT_TRUE(BvhBuild(part, nodes, order, 4));
        ASSERT_EQ(nodes.size(), 1u);
        EXPECT_EQ(nodes[0].left, 0);
        EXPECT_EQ(nodes[0].count, static_cast<int32_t>(n));
        ExpectValidTree(part, nodes, order);
    }
}

// Identical triangles cannot be binned: they are halved by slot range until every leaf
// holds fewer than five.
TEST(BvhBuild, CoincidentCentresAreSplitByRange) {
    std::vector<float> soup;
    for (int i = 0; i < 40; ++i) soup.insert(soup.end(), {0, 0, 0, 1, 0, 0, 0, 1, 0});
    std::vector<BNode> nodes;
    std::vector<int32_t> order;
    ASSERT_TRUE(BvhBuild(soup, nodes, order, 1));
    ExpectValidTree(soup, nodes, order);
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], static_cast<int32_t>(i));  // never reordered
    for (const BNode& node : nodes) EXPECT_LT(node.count, 5);
    EXPECT_EQ(nodes.size(), 31u);  // 40 -> 20 -> 10 -> 5 -> 2 + 3: 16 leaves
}

// Two far-apart clusters end up on the two sides of the root.
TEST(BvhBuild, SahSeparatesClusters) {
    std::vector<float> soup = RandomSoup(300, 5);
    const std::vector<float> far = RandomSoup(300, 6);
    for (size_t i = 0; i < far.size(); ++i) soup.push_back(far[i] + (i % 3 == 0 ? 1000.0f : 0.0f));
    std::vector<BNode> nodes;
    std::vector<int32_t> order;
    ASSERT_TRUE(BvhBuild(soup, nodes, order, 2));
    ExpectValidTree(soup, nodes, order);
    const BNode& a = nodes[nodes[0].left];
    const BNode& b = nodes[nodes[0].left + 1];
    EXPECT_TRUE(a.max[0] < 200.0f || a.min[0] > 800.0f);
    EXPECT_TRUE(b.max[0] < 200.0f || b.min[0] > 800.0f);
}

// Just below the parallel threshold every thread count builds the very same node array;
// just above it the subtree tasks renumber the nodes but give the same tree and order.
// A pool whose threads cannot start finishes on the calling thread with the same result.
TEST(BvhBuild, ParallelThresholdGivesTheSameValidTree) {
    const std::vector<float> soup = RandomSoup(kParallelBuildAbove + 1, 11);
    for (size_t n : {kParallelBuildAbove, kParallelBuildAbove + 1}) {
        SCOPED_TRACE(n);
        const std::span<const float> part(soup.data(), 9 * n);
        std::vector<BNode> serialNodes, nodes;
        std::vector<int32_t> serialOrder, order;
        ASSERT_TRUE(BvhBuild(part, serialNodes, serialOrder, 1));
        ExpectValidTree(part, serialNodes, serialOrder);
        for (unsigned threads : {3u, 8u}) {
            ASSERT_TRUE(BvhBuild(part, nodes, order, threads));
            ExpectValidTree(part, nodes, order);
            EXPECT_EQ(order, serialOrder);
            EXPECT_TRUE(SameBytes(Canonical(nodes), Canonical(serialNodes)));
            EXPECT_EQ(SameBytes(nodes, serialNodes), n <= kParallelBuildAbove);
        }

        if (n > kParallelBuildAbove) {
            FailThreadStarts fail;
            std::vector<BNode> fallbackNodes;
            std::vector<int32_t> fallbackOrder;
            ASSERT_TRUE(BvhBuild(part, fallbackNodes, fallbackOrder, 8));
            EXPECT_TRUE(SameBytes(fallbackNodes, nodes));
            EXPECT_EQ(fallbackOrder, order);
        }
    }
}

// Corners on the plane x = 0, written as +0 and as -0 in random order: box unions are
// taken in different orders on different thread counts, yet every count stores the
// same bytes, with 0 as +0.
TEST(BvhBuild, SignedZerosGiveTheSameBoxesOnAnyThreadCount) {
    std::vector<float> soup = RandomSoup(90000, 41);
    wh::Xorshift32Rng rng{9};
    for (size_t i = 0; i < soup.size(); i += 3)
        if (rng.Next01() < 0.3f) soup[i] = rng.Next01() < 0.5f ? -0.0f : 0.0f;
    std::vector<BNode> one, many;
    std::vector<int32_t> orderOne, orderMany;
    ASSERT_TRUE(BvhBuild(soup, one, orderOne, 1));
    ASSERT_TRUE(BvhBuild(soup, many, orderMany, 8));
    ExpectValidTree(soup, many, orderMany);
    EXPECT_TRUE(SameBytes(one, many));
    EXPECT_EQ(orderOne, orderMany);
    for (const BNode& node : many)
        for (int a = 0; a < 3; ++a) ASSERT_FALSE(std::signbit(node.min[a]) && node.min[a] == 0.0f);
}

// Far outliers peel off one level at a time: without a bound the tree would get a level
// deeper for each, past what a fixed device traversal stack holds. Alone, the chain is
// built by one thread; around a large cluster, the bound reaches the upper levels that
// every thread splits and the subtrees below them, and every thread count still builds
// one tree.
TEST(BvhBuild, NoTreeIsDeeperThanTheBound) {
    struct Case {
        size_t cluster;
        int outliers;
        float centre, distance;  // of the chain
    };
    for (const Case c : {Case{0, 90, 0.0f, 1.0f}, Case{300000, 70, 50.0f, 1000.0f}}) {
        SCOPED_TRACE(c.cluster);
        std::vector<float> soup = RandomSoup(c.cluster, 13);
        testing::AddOutlierChain(soup, c.outliers, c.centre, c.distance);
        std::vector<BNode> serialNodes, nodes;
        std::vector<int32_t> serialOrder, order;
        ASSERT_TRUE(BvhBuild(soup, serialNodes, serialOrder, 1));
        ExpectValidTree(soup, serialNodes, serialOrder);
        EXPECT_LE(testing::TreeDepth(serialNodes), kMaxBvhDepth);
        ASSERT_TRUE(BvhBuild(soup, nodes, order, 8));
        EXPECT_EQ(order, serialOrder);
        EXPECT_TRUE(SameBytes(Canonical(nodes), Canonical(serialNodes)));
    }
}

template <class T, class A>
bool SameBytes(const std::vector<T, A>& a, const std::vector<T, A>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

// The cast structure is the same whatever builds it: one thread or many, for casting
// only or beside the binary tree, into a new structure or in place of a larger one
// (whose arrays, and the workspace it is built in, still hold the larger soup).
TEST(BvhBuild, TheCastStructureIsTheSameHoweverItIsBuilt) {
    const std::vector<float> soup = RandomSoup(kParallelBuildAbove + 50000, 17);
    TriangleBvh one;
    BvhBuildForCasting(one, soup, 1);
    ASSERT_FALSE(one.Empty());

    TriangleBvh reused;
    BvhBuildWorkspace workspace;
    BvhBuildAndReorder(reused, RandomSoup(2 * kParallelBuildAbove, 19), 8, &workspace);
    for (unsigned threads : {3u, 8u}) {
        BvhBuildForCasting(reused, soup, threads, &workspace);
        EXPECT_TRUE(reused.nodes.empty() && reused.triangles.empty() && reused.order.empty());
        EXPECT_TRUE(SameBytes(reused.wide.nodes, one.wide.nodes)) << threads;
        EXPECT_TRUE(SameBytes(reused.wide.blocks, one.wide.blocks)) << threads;
    }
    TriangleBvh full;
    BvhBuildAndReorder(full, soup, 8);
    EXPECT_TRUE(SameBytes(full.wide.nodes, one.wide.nodes));
    EXPECT_TRUE(SameBytes(full.wide.blocks, one.wide.blocks));

    // An empty soup empties the structure.
    BvhBuildForCasting(reused, std::vector<float>{}, 8);
    EXPECT_TRUE(reused.Empty());
}

TEST(BvhBuild, ReorderedTrianglesFollowTheOrder) {
    const std::vector<float> soup = RandomSoup(500, 21);
    TriangleBvh bvh;
    BvhBuildAndReorder(bvh, soup, 3);
    ExpectValidTree(soup, bvh.nodes, bvh.order);
    ASSERT_EQ(bvh.triangles.size(), soup.size());
    for (size_t k = 0; k < bvh.order.size(); ++k)
        ASSERT_EQ(std::memcmp(&bvh.triangles[9 * k], &soup[9 * static_cast<size_t>(bvh.order[k])], 9 * sizeof(float)), 0);
}

}  // namespace
}  // namespace whbvh
