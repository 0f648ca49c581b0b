// Disjoint sets over 0..n-1 with path halving.
#pragma once

#include <cstdint>
#include <numeric>
#include <vector>

namespace wh {

class UnionFind {
public:
    explicit UnionFind(size_t count) : parent_(count) { std::iota(parent_.begin(), parent_.end(), int32_t{0}); }

    int32_t Find(int32_t i) {
        while (parent_[i] != i) {
            parent_[i] = parent_[parent_[i]];
            i = parent_[i];
        }
        return i;
    }

    // The lower root becomes the parent: a set's root is its lowest member.
    void Unite(int32_t a, int32_t b) {
        a = Find(a);
        b = Find(b);
        if (a == b) return;
        if (a < b) parent_[b] = a;
        else parent_[a] = b;
    }

private:
    std::vector<int32_t> parent_;
};

}  // namespace wh
