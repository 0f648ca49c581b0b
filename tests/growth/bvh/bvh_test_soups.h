// Triangle soups and a structural validator for the BVH tests.
#pragma once

#include "common/hash.h"
#include "growth/bvh/triangle_bvh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace whbvh::testing {

// n small triangles of random orientation scattered through a 100-unit cube, sizes
// from a few hundredths to a few units.
inline std::vector<float> RandomSoup(size_t n, uint32_t seed) {
    wh::Xorshift32Rng rng{seed | 1u};
    std::vector<float> soup;
    soup.reserve(9 * n);
    for (size_t i = 0; i < n; ++i) {
        const float cx = rng.Next01() * 100.0f, cy = rng.Next01() * 100.0f, cz = rng.Next01() * 100.0f;
        const float size = 0.05f + rng.Next01() * rng.Next01() * 4.0f;
        for (int c = 0; c < 3; ++c) {
            soup.push_back(cx + (rng.Next01() - 0.5f) * size);
            soup.push_back(cy + (rng.Next01() - 0.5f) * size);
            soup.push_back(cz + (rng.Next01() - 0.5f) * size);
        }
    }
    return soup;
}

// Tiny triangles out on the x, y and z axes from `centre`, in turn, each 17 times
// farther out than the one three before (from `distance` on), appended to `soup`: every
// binned split peels off the farthest one, so an unbounded build gets about a level
// deeper for each.
inline void AddOutlierChain(std::vector<float>& soup, int outliers, float centre, float distance) {
    for (int i = 0; i < outliers; ++i) {
        if (i > 0 && i % 3 == 0) distance *= 17.0f;
        float c[3] = {centre, centre, centre};
        c[i % 3] += distance;
        const float s = distance * 1e-3f;
        soup.insert(soup.end(), {c[0], c[1], c[2], c[0] + s, c[1], c[2], c[0], c[1] + s, c[2] + s});
    }
}

// Levels of the tree below node 0, the root being level 1.
inline int TreeDepth(std::span<const BNode> nodes) {
    int deepest = 0;
    std::vector<std::pair<int32_t, int>> stack{{0, 1}};
    while (!stack.empty()) {
        const auto [i, depth] = stack.back();
        stack.pop_back();
        deepest = std::max(deepest, depth);
        const BNode& node = nodes[static_cast<size_t>(i)];
        if (node.count != 0) continue;
        stack.emplace_back(node.left, depth + 1);
        stack.emplace_back(node.left + 1, depth + 1);
    }
    return deepest;
}

// Checks the tree shape: children adjacent and after their parent, every node reached
// exactly once, every slot covered exactly once, order a permutation, leaves holding
// 1 or more triangles inside their box and inner boxes holding their children's boxes.
inline void ExpectValidTree(std::span<const float> soup, std::span<const BNode> nodes,
                            const std::vector<int32_t>& order) {
    const size_t n = soup.size() / 9;
    ASSERT_EQ(order.size(), n);
    ASSERT_FALSE(nodes.empty());
    std::vector<int> slotSeen(n, 0), triSeen(n, 0), nodeSeen(nodes.size(), 0);
    std::vector<int32_t> stack{0};
    auto inside = [](const BNode& outer, const float* lo, const float* hi) {
        for (int a = 0; a < 3; ++a)
            if (lo[a] < outer.min[a] || hi[a] > outer.max[a]) return false;
        return true;
    };
    while (!stack.empty()) {
        const int32_t i = stack.back();
        stack.pop_back();
        ASSERT_GE(i, 0);
        ASSERT_LT(static_cast<size_t>(i), nodes.size());
        ASSERT_EQ(nodeSeen[i]++, 0) << "node " << i << " reached twice";
        const BNode& node = nodes[i];
        if (node.count == 0) {
            ASSERT_GT(node.left, i);
            ASSERT_LT(static_cast<size_t>(node.left) + 1, nodes.size());
            for (int c = 0; c < 2; ++c) {
                const BNode& child = nodes[node.left + c];
                ASSERT_TRUE(inside(node, child.min, child.max)) << "child box of node " << i;
                stack.push_back(node.left + c);
            }
            continue;
        }
        ASSERT_GT(node.count, 0);
        ASSERT_GE(node.left, 0);
        ASSERT_LE(static_cast<size_t>(node.left) + node.count, n);
        for (int32_t s = node.left; s < node.left + node.count; ++s) {
            ++slotSeen[s];
            const int32_t t = order[s];
            ASSERT_GE(t, 0);
            ASSERT_LT(static_cast<size_t>(t), n);
            ++triSeen[t];
            for (int c = 0; c < 3; ++c) {
                const float* p = soup.data() + 9 * static_cast<size_t>(t) + 3 * c;
                ASSERT_TRUE(inside(node, p, p)) << "triangle " << t << " outside leaf " << i;
            }
        }
    }
    for (size_t s = 0; s < n; ++s) {
        ASSERT_EQ(slotSeen[s], 1) << "slot " << s;
        ASSERT_EQ(triSeen[s], 1) << "triangle " << s;
    }
    for (size_t i = 0; i < nodes.size(); ++i) ASSERT_EQ(nodeSeen[i], 1) << "node " << i << " unreachable";
}

}  // namespace whbvh::testing
