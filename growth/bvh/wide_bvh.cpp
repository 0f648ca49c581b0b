// The 8-wide host tree, collapsed from the binary one.
#include "growth/bvh/wide_bvh.h"

#include "common/fork_join.h"

#include <algorithm>
#include <limits>

namespace whbvh {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

float HalfArea(const BNode& n) {
    const float dx = n.max[0] - n.min[0], dy = n.max[1] - n.min[1], dz = n.max[2] - n.min[2];
    return dx * dy + dy * dz + dz * dx;
}

constexpr int32_t kBlockLanes = 4;

int32_t BlocksOf(int32_t triangles) { return (triangles + kBlockLanes - 1) / kBlockLanes; }

// Binary subtrees of at most this many triangles are walked as one leaf, a single
// block. Larger merged leaves save nodes near the bottom of the tree but cost rays
// more: a block more to load and test outweighs a node fewer (measured on the
// benchmark's city, most of all for scattered rays).
constexpr int32_t kMergedLeafTriangles = kBlockLanes;

// The binary tree as the collapse reads it.
struct Binary {
    std::span<const BNode> nodes;
    const float* triangles;
    const int32_t* order;

    const BNode& operator[](int32_t i) const { return nodes[static_cast<size_t>(i)]; }

    // A subtree covers consecutive slots: from its leftmost leaf's first to its
    // rightmost leaf's last.
    int32_t FirstSlot(int32_t i) const {
        while ((*this)[i].count == 0) i = (*this)[i].left;
        return (*this)[i].left;
    }
    int32_t Triangles(int32_t i) const {
        int32_t last = i;
        while ((*this)[last].count == 0) last = (*this)[last].left + 1;
        return (*this)[last].left + (*this)[last].count - FirstSlot(i);
    }
    // Walked as one leaf of the wide tree: a binary leaf, or a small subtree (counted
    // until the count passes the limit).
    bool IsLeaf(int32_t i) const {
        if ((*this)[i].count != 0) return true;
        int32_t counted = 0;
        int32_t stack[2 * kMergedLeafTriangles];
        int size = 0;
        stack[size++] = i;
        while (size > 0) {
            const BNode& b = (*this)[stack[--size]];
            if (b.count != 0) {
                counted += b.count;
                if (counted > kMergedLeafTriangles) return false;
            } else {
                // Every subtree holds a triangle: more pending subtrees than the limit
                // allows means more triangles too.
                if (size + 2 > kMergedLeafTriangles - counted) return false;
                stack[size++] = b.left;
                stack[size++] = b.left + 1;
            }
        }
        return true;
    }

    int32_t Blocks(int32_t root) const {
        int32_t blocks = 0;
        std::vector<int32_t> stack{root};
        while (!stack.empty()) {
            const int32_t i = stack.back();
            stack.pop_back();
            if (IsLeaf(i)) {
                blocks += BlocksOf(Triangles(i));
            } else {
                stack.push_back((*this)[i].left);
                stack.push_back((*this)[i].left + 1);
            }
        }
        return blocks;
    }
};

// Fills the blocks of wide leaf `leaf` (of Binary::IsLeaf) from block `first` on: its
// slots in order, four to a block, each lane tagged with its binary leaf.
void FillBlocks(const Binary& bin, int32_t leaf, TriangleBlock* first) {
    const int32_t from = bin.FirstSlot(leaf), count = bin.Triangles(leaf);
    // The first slot of the binary leaf holding each slot, taken from the subtree's leaves.
    int32_t leafOf[kMergedLeafTriangles > 16 ? kMergedLeafTriangles : 16];
    // A merged subtree holds at most kMergedLeafTriangles leaves, so at most that many
    // subtrees wait at once.
    int32_t stack[kMergedLeafTriangles + 1];
    int size = 0;
    stack[size++] = leaf;
    while (size > 0) {
        const BNode& b = bin[stack[--size]];
        if (b.count == 0) {
            stack[size++] = b.left;
            stack[size++] = b.left + 1;
            continue;
        }
        for (int32_t s = b.left; s < b.left + b.count; ++s) leafOf[s - from] = b.left;
    }
    for (int32_t b = 0; b < count; b += kBlockLanes) {
        TriangleBlock& block = first[b / kBlockLanes];
        block = TriangleBlock{};
        block.firstSlot = from + b;
        for (int lane = 0; lane < kBlockLanes; ++lane) {
            block.triangle[lane] = -1;
            if (b + lane >= count) continue;
            const int32_t slot = from + b + lane;
            const float* p = bin.triangles + 9 * static_cast<size_t>(slot);
            const wh::Vec3 a{p[0], p[1], p[2]};
            const wh::Vec3 e1 = wh::Vec3{p[3], p[4], p[5]} - a;
            const wh::Vec3 e2 = wh::Vec3{p[6], p[7], p[8]} - a;
            block.ax[lane] = a.x;
            block.ay[lane] = a.y;
            block.az[lane] = a.z;
            block.e1x[lane] = e1.x;
            block.e1y[lane] = e1.y;
            block.e1z[lane] = e1.z;
            block.e2x[lane] = e2.x;
            block.e2y[lane] = e2.y;
            block.e2z[lane] = e2.z;
            block.triangle[lane] = bin.order[slot];
            block.leafFirst[lane] = leafOf[b + lane];
        }
    }
}

// A binary subtree collapsed on its own: its wide nodes numbered from 0 (fixed up when
// they are placed) and its blocks written straight into place from `blockBase`.
struct CollapseTask {
    int32_t binary = 0;
    size_t parent = 0;  // the wide node (of the upper part) that points at it, and the lane
    int lane = 0;
    int32_t blockBase = 0;
    std::vector<WideNode> nodes;
};

// A leaf of the upper part whose blocks are filled once the block array is sized.
struct LeafBlocks {
    int32_t binary, first;
};

// The children of binary node `root` for one wide node: opened, largest surface first,
// until the node is full. A leaf root is its own only child.
int WideChildren(const Binary& bin, int32_t root, int32_t* kids, bool* leaf) {
    int count = 0;
    if (bin.IsLeaf(root)) {
        kids[count] = root;
        leaf[count++] = true;
        return count;
    }
    // The half area of each kid that can still be opened, -1 for leaves.
    float area[kWideChildren];
    auto add = [&](int at, int32_t kid) {
        kids[at] = kid;
        leaf[at] = bin.IsLeaf(kid);
        area[at] = leaf[at] ? -1.0f : HalfArea(bin[kid]);
    };
    const BNode& b = bin[root];
    add(count++, b.left);
    add(count++, b.left + 1);
    while (count < kWideChildren) {
        int best = -1;
        float bestArea = -1.0f;
        for (int i = 0; i < count; ++i) {
            if (!leaf[i] && area[i] > bestArea) {
                best = i;
                bestArea = area[i];
            }
        }
        if (best < 0) break;
        const int32_t opened = bin[kids[best]].left;
        add(best, opened);
        add(count++, opened + 1);
    }
    return count;
}

WideNode EmptyWideNode() {
    WideNode node{};
    for (int i = 0; i < kWideChildren; ++i) {
        node.minX[i] = node.minY[i] = node.minZ[i] = kInf;
        node.maxX[i] = node.maxY[i] = node.maxZ[i] = -kInf;
        node.child[i] = -1;
    }
    return node;
}

void SetBox(WideNode& node, int lane, const BNode& b) {
    node.minX[lane] = b.min[0];
    node.minY[lane] = b.min[1];
    node.minZ[lane] = b.min[2];
    node.maxX[lane] = b.max[0];
    node.maxY[lane] = b.max[1];
    node.maxZ[lane] = b.max[2];
}

// Collapses the subtree of binary node `root` into `nodes` (its root at 0), numbering
// the blocks of its leaves from `next` on and writing them to `blocks`, or, without
// blocks, listing them in `later`. `split` decides which inner children are left to
// tasks of their own: they get child -1 here and are listed in `tasks`.
template <class Nodes, class Split>
void Collapse(const Binary& bin, int32_t root, Nodes& nodes, TriangleBlock* blocks, std::vector<LeafBlocks>* later,
              int32_t& next, const Split& split, std::vector<CollapseTask>* tasks) {
    struct Work {
        int32_t binary;
        size_t wide;
    };
    std::vector<Work> stack{{root, nodes.size()}};
    nodes.emplace_back();
    while (!stack.empty()) {
        const Work w = stack.back();
        stack.pop_back();
        int32_t kids[kWideChildren];
        bool leaf[kWideChildren];
        const int count = WideChildren(bin, w.binary, kids, leaf);
        WideNode node = EmptyWideNode();
        for (int i = 0; i < count; ++i) {
            const BNode& k = bin[kids[i]];
            SetBox(node, i, k);
            if (leaf[i]) {
                const int32_t leafBlocks = BlocksOf(bin.Triangles(kids[i]));
                node.child[i] = next;
                node.blocks[i] = static_cast<uint8_t>(leafBlocks);
                if (blocks != nullptr) FillBlocks(bin, kids[i], blocks + next);
                else later->push_back({kids[i], next});
                next += leafBlocks;
            } else if (tasks != nullptr && split(kids[i])) {
                CollapseTask task;
                task.binary = kids[i];
                task.parent = w.wide;
                task.lane = i;
                tasks->push_back(std::move(task));
                node.child[i] = -1;
            } else {
                node.child[i] = static_cast<int32_t>(nodes.size());
                stack.push_back({kids[i], nodes.size()});
                nodes.emplace_back();
            }
        }
        nodes[w.wide] = node;
    }
}

// Subtrees of fewer than n / (kTasksPerThread x threads) triangles are collapsed as
// tasks of their own.
constexpr size_t kTasksPerThread = 8;

}  // namespace

void BuildWideBvh(std::span<const BNode> nodes, std::span<const float> triangles, std::span<const int32_t> order,
                  WideBvh& wide, unsigned threads) {
    wide.nodes.clear();
    wide.blocks.clear();
    if (nodes.empty()) return;
    const unsigned T = wh::ResolveThreadCount(threads);
    const Binary bin{nodes, triangles.data(), order.data()};

    // The upper part on this thread; the subtrees below it are tasks, each with its
    // blocks at a known place after the upper part's and the earlier tasks' blocks.
    const auto taskBelow = static_cast<int32_t>(std::max<size_t>(order.size() / (kTasksPerThread * T), 1));
    std::vector<CollapseTask> tasks;
    std::vector<LeafBlocks> upperLeaves;
    int32_t next = 0;
    auto split = [&](int32_t k) { return T > 1 && bin.Triangles(k) < taskBelow; };
    Collapse(bin, 0, wide.nodes, nullptr, &upperLeaves, next, split, &tasks);
    wh::ParallelChunks(tasks.size(), 1, T, [&](size_t begin, size_t end) {
        for (size_t k = begin; k < end; ++k) tasks[k].blockBase = bin.Blocks(tasks[k].binary);
    });
    for (CollapseTask& task : tasks) {
        const int32_t blocks = task.blockBase;
        task.blockBase = next;
        next += blocks;
    }
    wide.blocks.resize(static_cast<size_t>(next));
    for (const LeafBlocks& leaf : upperLeaves)
        FillBlocks(bin, leaf.binary, wide.blocks.data() + leaf.first);
    wh::ParallelChunks(tasks.size(), 1, T, [&](size_t begin, size_t end) {
        for (size_t k = begin; k < end; ++k) {
            CollapseTask& task = tasks[k];
            int32_t at = task.blockBase;
            Collapse(bin, task.binary, task.nodes, wide.blocks.data(), nullptr, at, split, nullptr);
        }
    });

    // Each task's nodes follow the upper part's, in task order.
    const size_t upper = wide.nodes.size();
    size_t total = upper;
    std::vector<size_t> bases(tasks.size());
    for (size_t k = 0; k < tasks.size(); ++k) {
        bases[k] = total;
        total += tasks[k].nodes.size();
        wide.nodes[tasks[k].parent].child[tasks[k].lane] = static_cast<int32_t>(bases[k]);
    }
    wide.nodes.resize(total);
    wh::ParallelChunks(tasks.size(), 1, T, [&](size_t begin, size_t end) {
        for (size_t k = begin; k < end; ++k) {
            const auto shift = static_cast<int32_t>(bases[k]);
            WideNode* out = wide.nodes.data() + bases[k];
            for (WideNode node : tasks[k].nodes) {
                for (int i = 0; i < kWideChildren; ++i)
                    if (node.blocks[i] == 0 && node.child[i] >= 0) node.child[i] += shift;
                *out++ = node;
            }
        }
    });
}

}  // namespace whbvh
