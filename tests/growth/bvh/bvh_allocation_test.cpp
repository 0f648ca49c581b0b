// A build that runs out of memory throws to its caller: this program fails one chosen
// allocation of the calling thread through operator new, in turn for each of a
// threaded build's allocations, and the build must throw rather than leave its other
// workers waiting for a subtree that never comes.
#include "tests/growth/bvh/bvh_test_soups.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Allocations of this thread left before the one that fails; 0: none fails.
thread_local long tFailIn = 0;

}  // namespace

void* operator new(std::size_t n) {
    if (tFailIn > 0 && --tFailIn == 0) throw std::bad_alloc();
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}

[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace whbvh::testing {
namespace {

TEST(BvhAllocationTest, AThreadedBuildThatRunsOutOfMemoryThrowsAndTheNextOneSucceeds) {
    // Large enough that subtrees are tasks shared by the workers.
    const std::vector<float> soup = RandomSoup(40000, 7u);
    bool ranOut = false;
    long thrown = 0;
    for (long n = 1; n < 100000 && !ranOut; ++n) {
        std::vector<BNode> nodes;
        std::vector<int32_t> order;
        tFailIn = n;
        try {
            BvhBuild(soup, nodes, order, 4);
        } catch (const std::bad_alloc&) {
            ++thrown;
        }
        ranOut = tFailIn != 0;  // the build made fewer allocations than n
        tFailIn = 0;
    }
    EXPECT_TRUE(ranOut);
    EXPECT_GT(thrown, 0);

    std::vector<BNode> nodes;
    std::vector<int32_t> order;
    ASSERT_TRUE(BvhBuild(soup, nodes, order, 4));
    ExpectValidTree(soup, nodes, order);
}

// A build that throws gives its owner the workspace back as it stands, and the next
// build in it makes the tree a build in fresh buffers makes.
TEST(BvhAllocationTest, AWorkspaceABuildThrewInServesTheNextBuild) {
    const std::vector<float> soup = RandomSoup(10000, 7u);  // subtrees as tasks
    std::vector<BNode> fresh;
    std::vector<int32_t> freshOrder;
    ASSERT_TRUE(BvhBuild(soup, fresh, freshOrder, 4));
    bool ranOut = false;
    long thrown = 0;
    for (long n = 1; n < 100000 && !ranOut; ++n) {
        BvhBuildWorkspace workspace;
        std::vector<BNode> nodes;
        std::vector<int32_t> order;
        ASSERT_TRUE(BvhBuild(RandomSoup(1000, 8u), nodes, order, 4, &workspace));  // buffers to grow
        tFailIn = n;
        try {
            BvhBuild(soup, nodes, order, 4, &workspace);
        } catch (const std::bad_alloc&) {
            ++thrown;
        }
        ranOut = tFailIn != 0;
        tFailIn = 0;
        ASSERT_TRUE(BvhBuild(soup, nodes, order, 4, &workspace));
        ASSERT_EQ(nodes.size(), fresh.size()) << n;
        ASSERT_EQ(std::memcmp(nodes.data(), fresh.data(), fresh.size() * sizeof(BNode)), 0) << n;
        ASSERT_EQ(order, freshOrder) << n;
    }
    EXPECT_TRUE(ranOut);
    EXPECT_GT(thrown, 0);
}

}  // namespace
}  // namespace whbvh::testing
