// The 8-wide host tree, collapsed from the binary one.
#include "growth/bvh/wide_bvh.h"

#include "common/fork_join.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

#include <xmmintrin.h>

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
    const float* soup;
    SlotOrder order;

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

// What a binary subtree costs given 1 to 8 of its parent's lanes.
struct Costs {
    float lanes[kWideChildren];
};

// The cheapest way to lay out each binary subtree in the wide tree, given 1 to 8 of its
// parent's lanes: in one lane, as a leaf or as a wide node of its own; in more, also
// as its two halves sharing them. Filling the nodes' lanes this way, rather than by
// opening the largest box first, leaves fewer nodes of two or three children near the
// bottom of the tree. Filled bottom up, each subtree on its own, so every thread count
// gives the same plan; a node's costs live only until its parent is planned.
struct Plan {
    // kWideChildren per binary node, for 1 .. 8 lanes: the lanes its left half takes, 0
    // for as with one lane fewer.
    int8_t* split;
    int32_t* triangles;
    int8_t* inner;     // 1: a wide node of its own (split[0] lanes to its left half)

    Plan(WideBuildBuffers& b, size_t nodes) {
        Fit(b.split, nodes * kWideChildren);
        Fit(b.triangles, nodes);
        Fit(b.inner, nodes);
        split = b.split.data();
        triangles = b.triangles.data();
        inner = b.inner.data();
    }
    int8_t Split(int32_t n, int lanes) const { return split[static_cast<size_t>(n) * kWideChildren + lanes - 1]; }
    bool Leaf(int32_t n) const { return inner[static_cast<size_t>(n)] == 0; }
    int32_t Triangles(int32_t n) const { return triangles[static_cast<size_t>(n)]; }

    // Binary leaf n.
    Costs FillLeaf(const Binary& bin, int32_t n) {
        const BNode& b = bin[n];
        const auto at = static_cast<size_t>(n);
        int8_t* s = split + at * kWideChildren;
        triangles[at] = b.count;
        inner[at] = 0;
        Costs c;
        const float leaf = HalfArea(b) * kBlockCost * static_cast<float>(BlocksOf(b.count));
        for (int i = 0; i < kWideChildren; ++i) {
            c.lanes[i] = leaf;
            s[i] = 0;
        }
        return c;
    }

    // Inner binary node n, from its halves' costs.
    Costs FillInner(const Binary& bin, int32_t n, const Costs& l, const Costs& r) {
        const BNode& b = bin[n];
        const auto at = static_cast<size_t>(n);
        int8_t* s = split + at * kWideChildren;
        triangles[at] = Triangles(b.left) + Triangles(b.left + 1);
        // The halves sharing j lanes.
        float shared[kWideChildren + 1];
        int8_t sharedSplit[kWideChildren + 1];
        for (int j = 2; j <= kWideChildren; ++j) {
            shared[j] = l.lanes[0] + r.lanes[j - 2];
            sharedSplit[j] = 1;
            for (int k = 2; k < j; ++k) {
                const float v = l.lanes[k - 1] + r.lanes[j - k - 1];
                if (v < shared[j]) {
                    shared[j] = v;
                    sharedSplit[j] = static_cast<int8_t>(k);
                }
            }
        }
        const float area = HalfArea(b);
        const float node = area * kNodeCost + shared[kWideChildren];
        const bool canLeaf = triangles[at] <= kMergedLeafTriangles;
        const float leaf = area * kBlockCost * static_cast<float>(BlocksOf(triangles[at]));
        inner[at] = canLeaf && leaf <= node ? 0 : 1;
        Costs c;
        c.lanes[0] = inner[at] != 0 ? node : leaf;
        s[0] = inner[at] != 0 ? sharedSplit[kWideChildren] : 0;
        for (int i = 2; i <= kWideChildren; ++i) {
            const bool spread = shared[i] < c.lanes[i - 2];
            c.lanes[i - 1] = spread ? shared[i] : c.lanes[i - 2];
            s[i - 1] = spread ? sharedSplit[i] : 0;
        }
        return c;
    }

    // Plans the subtree of `root`, each node after its halves; returns the root's costs.
    Costs FillSubtree(const Binary& bin, int32_t root) {
        struct Work {
            int32_t node;
            bool halvesDone;
        };
        std::vector<Work> stack{{root, false}};
        std::vector<Costs> done;  // the costs of finished subtrees whose parent waits
        while (!stack.empty()) {
            const Work w = stack.back();
            stack.pop_back();
            const BNode& b = bin[w.node];
            if (b.count != 0) {
                done.push_back(FillLeaf(bin, w.node));
            } else if (w.halvesDone) {
                // The left half was walked first: its costs lie under the right half's.
                const Costs right = done.back();
                done.pop_back();
                done.back() = FillInner(bin, w.node, done.back(), right);
            } else {
                stack.push_back({w.node, true});
                stack.push_back({b.left + 1, false});
                stack.push_back({b.left, false});
            }
        }
        return done.back();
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
    // The soup is read in slot order, out of its own order: every read is asked for
    // before the first is used.
    for (int32_t k = 0; k < count; ++k) {
        const char* p = reinterpret_cast<const char*>(bin.soup + 9 * static_cast<size_t>(bin.order[from + k]));
        _mm_prefetch(p, _MM_HINT_T0);
        _mm_prefetch(p + 35, _MM_HINT_T0);
    }
    for (int32_t b = 0; b < count; b += kBlockLanes) {
        TriangleBlock& block = first[b / kBlockLanes];
        block = TriangleBlock{};
        block.firstSlot = from + b;
        for (int lane = 0; lane < kBlockLanes; ++lane) {
            block.triangle[lane] = -1;
            if (b + lane >= count) continue;
            const int32_t slot = from + b + lane;
            const int32_t triangle = bin.order[slot];
            const float* p = bin.soup + 9 * static_cast<size_t>(triangle);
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
            block.triangle[lane] = triangle;
            block.leafFirst[lane] = leafOf[b + lane];
        }
    }
}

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

// Wide nodes and blocks of the subtree of binary node `root` (an inner wide node).
struct Size {
    int32_t nodes = 0, blocks = 0;
};

Size CountWide(const Binary& bin, const Plan& plan, int32_t root) {
    Size size;
    std::vector<int32_t> stack{root};
    while (!stack.empty()) {
        const int32_t i = stack.back();
        stack.pop_back();
        ++size.nodes;
        int32_t kids[kWideChildren];
        bool leaf[kWideChildren];
        const int count = WideChildren(bin, plan, i, kids, leaf);
        for (int k = 0; k < count; ++k) {
            if (leaf[k]) size.blocks += BlocksOf(plan.Triangles(kids[k]));
            else stack.push_back(kids[k]);
        }
    }
    return size;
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

// A binary subtree collapsed on its own, straight into its place: its wide nodes from
// `nodeBase`, its blocks from `blockBase`.
struct CollapseTask {
    int32_t binary = 0;
    size_t parent = 0;  // the wide node (of the upper part) that points at it, and the lane
    int lane = 0;
    int32_t nodeBase = 0, blockBase = 0;
};

// Where a collapse puts its wide nodes: numbered from `base` in the whole array.
struct GrowingNodes {
    std::vector<WideNode>& nodes;
    int32_t Add() {
        nodes.emplace_back();
        return static_cast<int32_t>(nodes.size()) - 1;
    }
    WideNode& operator[](int32_t i) { return nodes[static_cast<size_t>(i)]; }
};
struct PlacedNodes {
    WideNode* at;
    int32_t base, next = 0;
    int32_t Add() { return base + next++; }
    WideNode& operator[](int32_t i) { return at[i - base]; }
};

// Collapses the subtree of binary node `root` (an inner wide node) into `nodes`,
// numbering the blocks of its leaves from `nextBlock` on and filling them into
// `blocks`, or, without blocks, listing them in `later`. Inner children for which
// `ownTask` holds are left to tasks of their own: they get child -1 here and are listed
// in `tasks`.
template <class Nodes, class OwnTask>
void Collapse(const Binary& bin, const Plan& plan, int32_t root, Nodes& nodes, TriangleBlock* blocks,
              std::vector<std::pair<int32_t, int32_t>>* later, int32_t& nextBlock, const OwnTask& ownTask,
              std::vector<CollapseTask>* tasks) {
    struct Work {
        int32_t binary, wide;
    };
    std::vector<Work> stack{{root, nodes.Add()}};
    while (!stack.empty()) {
        const Work w = stack.back();
        stack.pop_back();
        int32_t kids[kWideChildren];
        bool leaf[kWideChildren];
        const int count = WideChildren(bin, plan, w.binary, kids, leaf);
        WideNode node = EmptyWideNode();
        for (int i = 0; i < count; ++i) {
            SetBox(node, i, bin[kids[i]]);
            if (leaf[i]) {
                const int32_t leafBlocks = BlocksOf(plan.Triangles(kids[i]));
                node.child[i] = nextBlock;
                node.blocks[i] = static_cast<uint8_t>(leafBlocks);
                if (blocks != nullptr) FillBlocks(bin, kids[i], blocks + nextBlock);
                else later->emplace_back(kids[i], nextBlock);
                nextBlock += leafBlocks;
            } else if (tasks != nullptr && ownTask(kids[i])) {
                CollapseTask task;
                task.binary = kids[i];
                task.parent = static_cast<size_t>(w.wide);
                task.lane = i;
                tasks->push_back(task);
                node.child[i] = -1;
            } else {
                const int32_t at = nodes.Add();
                node.child[i] = at;
                stack.push_back({kids[i], at});
            }
        }
        nodes[w.wide] = node;
    }
}

// Subtrees of fewer than n / kCollapseTasks triangles are collapsed as tasks of their
// own, whatever the thread count, so that every count lays the tree out alike.
constexpr size_t kCollapseTasks = 128;

}  // namespace

void BuildWideBvh(std::span<const BNode> nodes, std::span<const float> soup, SlotOrder order, size_t triangles,
                  WideBvh& wide, WideBuildBuffers& buffers, unsigned threads) {
    wide.nodes.clear();
    wide.blocks.clear();
    if (nodes.empty()) return;
    const unsigned T = wh::ResolveThreadCount(threads);
    const Binary bin{nodes, soup.data(), order};

    // The upper part on this thread; the subtrees below it are tasks, each with its
    // nodes and blocks at a known place after the upper part's and the earlier tasks'.
    const auto taskBelow = static_cast<int32_t>(std::max<size_t>(triangles / kCollapseTasks, 1));
    // The plan likewise: the subtrees below the threshold on the workers, the nodes
    // above them after, deepest first.
    Plan plan(buffers, nodes.size());
    {
        std::vector<int32_t> upperNodes, lowerRoots, stack{0};
        while (!stack.empty()) {
            const int32_t n = stack.back();
            stack.pop_back();
            if (bin[n].count != 0 || bin.Triangles(n) < taskBelow) {
                lowerRoots.push_back(n);
            } else {
                upperNodes.push_back(n);
                stack.push_back(bin[n].left);
                stack.push_back(bin[n].left + 1);
            }
        }
        std::vector<Costs> lowerCosts(lowerRoots.size());
        wh::ParallelChunks(lowerRoots.size(), 1, T, [&](size_t begin, size_t end) {
            for (size_t k = begin; k < end; ++k) lowerCosts[k] = plan.FillSubtree(bin, lowerRoots[k]);
        });
        std::unordered_map<int32_t, Costs> costs;
        for (size_t k = 0; k < lowerRoots.size(); ++k) costs.emplace(lowerRoots[k], lowerCosts[k]);
        for (auto n = upperNodes.rbegin(); n != upperNodes.rend(); ++n) {
            const int32_t left = bin[*n].left;
            costs[*n] = plan.FillInner(bin, *n, costs.at(left), costs.at(left + 1));
        }
    }

    std::vector<WideNode> upper;
    GrowingNodes upperOut{upper};
    std::vector<CollapseTask> tasks;
    std::vector<std::pair<int32_t, int32_t>> upperLeaves;  // binary leaf, first block
    int32_t nextBlock = 0;
    auto ownTask = [&](int32_t k) { return plan.Triangles(k) < taskBelow; };
    Collapse(bin, plan, 0, upperOut, nullptr, &upperLeaves, nextBlock, ownTask, &tasks);

    std::vector<Size> sizes(tasks.size());
    wh::ParallelChunks(tasks.size(), 1, T, [&](size_t begin, size_t end) {
        for (size_t k = begin; k < end; ++k) sizes[k] = CountWide(bin, plan, tasks[k].binary);
    });
    auto nextNode = static_cast<int32_t>(upper.size());
    for (size_t k = 0; k < tasks.size(); ++k) {
        tasks[k].nodeBase = nextNode;
        tasks[k].blockBase = nextBlock;
        nextNode += sizes[k].nodes;
        nextBlock += sizes[k].blocks;
        upper[tasks[k].parent].child[tasks[k].lane] = tasks[k].nodeBase;
    }
    Fit(wide.nodes, static_cast<size_t>(nextNode));
    Fit(wide.blocks, static_cast<size_t>(nextBlock));
    std::copy(upper.begin(), upper.end(), wide.nodes.begin());
    for (const auto& [leaf, first] : upperLeaves) FillBlocks(bin, leaf, wide.blocks.data() + first);
    wh::ParallelChunks(tasks.size(), 1, T, [&](size_t begin, size_t end) {
        for (size_t k = begin; k < end; ++k) {
            const CollapseTask& task = tasks[k];
            PlacedNodes out{wide.nodes.data() + task.nodeBase, task.nodeBase};
            int32_t blockAt = task.blockBase;
            Collapse(bin, plan, task.binary, out, wide.blocks.data(), nullptr, blockAt, ownTask, nullptr);
        }
    });
}

}  // namespace whbvh
