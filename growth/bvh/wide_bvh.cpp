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

// A wide leaf holds at most this many triangles: a binary leaf, or a small binary
// subtree walked as one leaf where that is cheaper than its own node.
constexpr int32_t kMergedLeafTriangles = 2 * kBlockLanes;

// The collapse weighs testing a node's boxes against testing a leaf's blocks, each in
// proportion to the chance (surface) that a ray enters the box that holds them. Both
// are ruled by memory (a node is four cache lines, a block three).
constexpr float kNodeCost = 1.0f;
constexpr float kBlockCost = 0.75f;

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
};

// The cheapest way to lay out each binary subtree in the wide tree, given 1 to 8 of its
// parent's lanes: in one lane, as a leaf or as a wide node of its own; in more, also
// as its two halves sharing them. Filling the nodes' lanes this way, rather than by
// opening the largest box first, leaves fewer nodes of two or three children near the
// bottom of the tree. Filled bottom up, each subtree on its own, so every thread count
// gives the same plan.
struct Plan {
    CastBuffer<float> cost;     // kWideChildren per binary node: for 1 .. 8 lanes
    CastBuffer<int8_t> split;   // the same: lanes to the left half, 0 for as one lane fewer
    CastBuffer<int32_t> triangles;
    CastBuffer<int8_t> inner;   // 1: a wide node of its own (split[0] lanes to its left half)

    explicit Plan(size_t nodes)
        : cost(nodes * kWideChildren), split(nodes * kWideChildren), triangles(nodes), inner(nodes) {}
    float Cost(int32_t n, int lanes) const { return cost[static_cast<size_t>(n) * kWideChildren + lanes - 1]; }
    int8_t Split(int32_t n, int lanes) const { return split[static_cast<size_t>(n) * kWideChildren + lanes - 1]; }
    bool Leaf(int32_t n) const { return inner[static_cast<size_t>(n)] == 0; }
    int32_t Triangles(int32_t n) const { return triangles[static_cast<size_t>(n)]; }

    // Binary node n, once its halves are planned.
    void Fill(const Binary& bin, int32_t n) {
        const BNode& b = bin[n];
        const auto at = static_cast<size_t>(n);
        float* c = cost.data() + at * kWideChildren;
        int8_t* s = split.data() + at * kWideChildren;
        const float area = HalfArea(b);
        if (b.count != 0) {
            triangles[at] = b.count;
            inner[at] = 0;
            const float leaf = area * kBlockCost * static_cast<float>(BlocksOf(b.count));
            for (int i = 0; i < kWideChildren; ++i) {
                c[i] = leaf;
                s[i] = 0;
            }
            return;
        }
        const int32_t l = b.left, r = b.left + 1;
        triangles[at] = Triangles(l) + Triangles(r);
        // The halves sharing j lanes.
        float shared[kWideChildren + 1];
        int8_t sharedSplit[kWideChildren + 1];
        for (int j = 2; j <= kWideChildren; ++j) {
            shared[j] = Cost(l, 1) + Cost(r, j - 1);
            sharedSplit[j] = 1;
            for (int k = 2; k < j; ++k) {
                const float v = Cost(l, k) + Cost(r, j - k);
                if (v < shared[j]) {
                    shared[j] = v;
                    sharedSplit[j] = static_cast<int8_t>(k);
                }
            }
        }
        const float node = area * kNodeCost + shared[kWideChildren];
        const bool canLeaf = triangles[at] <= kMergedLeafTriangles;
        const float leaf = area * kBlockCost * static_cast<float>(BlocksOf(triangles[at]));
        inner[at] = canLeaf && leaf <= node ? 0 : 1;
        c[0] = inner[at] != 0 ? node : leaf;
        s[0] = inner[at] != 0 ? sharedSplit[kWideChildren] : 0;
        for (int i = 2; i <= kWideChildren; ++i) {
            const bool spread = shared[i] < c[i - 2];
            c[i - 1] = spread ? shared[i] : c[i - 2];
            s[i - 1] = spread ? sharedSplit[i] : 0;
        }
    }

    // Plans the subtree of `root`, each node after its halves.
    void FillSubtree(const Binary& bin, int32_t root) {
        struct Work {
            int32_t node;
            bool halvesDone;
        };
        std::vector<Work> stack{{root, false}};
        while (!stack.empty()) {
            const Work w = stack.back();
            stack.pop_back();
            const BNode& b = bin[w.node];
            if (w.halvesDone || b.count != 0) {
                Fill(bin, w.node);
                continue;
            }
            stack.push_back({w.node, true});
            stack.push_back({b.left, false});
            stack.push_back({b.left + 1, false});
        }
    }

    // The wide children of binary subtree n given `lanes` lanes.
    void Children(const Binary& bin, int32_t n, int lanes, int32_t* kids, int& count) const {
        if (lanes == 1) {
            kids[count++] = n;
            return;
        }
        const int8_t k = Split(n, lanes);
        if (k == 0) return Children(bin, n, lanes - 1, kids, count);
        Children(bin, bin[n].left, k, kids, count);
        Children(bin, bin[n].left + 1, lanes - k, kids, count);
    }

    int32_t Blocks(const Binary& bin, int32_t root) const;
};

// Fills the blocks of wide leaf `leaf` (of the plan) from block `first` on: its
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

// The children of binary node `root` for one wide node, as planned; a leaf root is its
// own only child.
int WideChildren(const Binary& bin, const Plan& plan, int32_t root, int32_t* kids, bool* leaf) {
    int count = 0;
    if (plan.Leaf(root)) {
        kids[count++] = root;
    } else {
        const int k = plan.Split(root, 1);
        plan.Children(bin, bin[root].left, k, kids, count);
        plan.Children(bin, bin[root].left + 1, kWideChildren - k, kids, count);
    }
    for (int i = 0; i < count; ++i) leaf[i] = plan.Leaf(kids[i]);
    return count;
}

int32_t Plan::Blocks(const Binary& bin, int32_t root) const {
    int32_t blocks = 0;
    std::vector<int32_t> stack{root};
    while (!stack.empty()) {
        const int32_t i = stack.back();
        stack.pop_back();
        int32_t kids[kWideChildren];
        bool leaf[kWideChildren];
        const int count = WideChildren(bin, *this, i, kids, leaf);
        for (int k = 0; k < count; ++k) {
            if (leaf[k]) blocks += BlocksOf(Triangles(kids[k]));
            else stack.push_back(kids[k]);
        }
    }
    return blocks;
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
void Collapse(const Binary& bin, const Plan& plan, int32_t root, Nodes& nodes, TriangleBlock* blocks,
              std::vector<LeafBlocks>* later, int32_t& next, const Split& split, std::vector<CollapseTask>* tasks) {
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
        const int count = WideChildren(bin, plan, w.binary, kids, leaf);
        WideNode node = EmptyWideNode();
        for (int i = 0; i < count; ++i) {
            const BNode& k = bin[kids[i]];
            SetBox(node, i, k);
            if (leaf[i]) {
                const int32_t leafBlocks = BlocksOf(plan.Triangles(kids[i]));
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
    // The plan likewise: the subtrees below the threshold on the workers, the nodes
    // above them after, deepest first.
    Plan plan(nodes.size());
    {
        std::vector<int32_t> upperNodes, lowerRoots, stack{0};
        while (!stack.empty()) {
            const int32_t n = stack.back();
            stack.pop_back();
            if (T == 1 || bin[n].count != 0 || bin.Triangles(n) < taskBelow) {
                lowerRoots.push_back(n);
            } else {
                upperNodes.push_back(n);
                stack.push_back(bin[n].left);
                stack.push_back(bin[n].left + 1);
            }
        }
        wh::ParallelChunks(lowerRoots.size(), 1, T, [&](size_t begin, size_t end) {
            for (size_t k = begin; k < end; ++k) plan.FillSubtree(bin, lowerRoots[k]);
        });
        for (auto n = upperNodes.rbegin(); n != upperNodes.rend(); ++n) plan.Fill(bin, *n);
    }

    std::vector<CollapseTask> tasks;
    std::vector<LeafBlocks> upperLeaves;
    int32_t next = 0;
    auto split = [&](int32_t k) { return T > 1 && plan.Triangles(k) < taskBelow; };
    Collapse(bin, plan, 0, wide.nodes, nullptr, &upperLeaves, next, split, &tasks);
    wh::ParallelChunks(tasks.size(), 1, T, [&](size_t begin, size_t end) {
        for (size_t k = begin; k < end; ++k) tasks[k].blockBase = plan.Blocks(bin, tasks[k].binary);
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
            Collapse(bin, plan, task.binary, task.nodes, wide.blocks.data(), nullptr, at, split, nullptr);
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
