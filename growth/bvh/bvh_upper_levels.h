// The upper levels of a large build: every node of a level is split at once, each
// pass over their slots cut into chunks that all threads take from one counter, so a
// thread that the system holds back delays a chunk, not a level. The slots end up
// where the one-thread partition puts them, so every thread count builds one tree.
#pragma once

#include "growth/bvh/bvh_node_split.h"

#include <vector>

namespace whbvh::build {

struct LevelSlots {
    Prim* prims = nullptr;
    uint8_t* bins = nullptr;     // one per slot
    int32_t* misplaced = nullptr;  // one per slot
    unsigned threads = 1;
};

struct LevelSplit {
    bool split = false;  // false: the node is a leaf
    Item left, right;
};

// Splits every item of `items` (each of at least kSahLeafBelow triangles, on disjoint
// slots): finds their boxes where not known (written back to the items), chooses their
// splits and partitions their slots. out[i] gets item i's children.
void SplitLevel(const LevelSlots& slots, std::vector<Item>& items, std::vector<LevelSplit>& out);

}  // namespace whbvh::build
