// The 8-wide host tree: collapse of the binary tree, and the nearest-hit walk.
#include "growth/bvh/wide_bvh.h"

#include "common/fork_join.h"

#include <algorithm>
#include <bit>
#include <limits>

#include <emmintrin.h>

namespace whbvh {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNoHit = 1e30f;
constexpr float kMinHitT = 1e-6f;
constexpr float kDetEps = 1e-20f;
// A box is skipped when its entry lies beyond the nearest hit so far by more than this
// share: the slab distance and the triangle's own distance round differently, and a
// triangle on its box's face must not be lost to the difference.
constexpr float kEntrySlack = 1.0f + 1.0f / 4096.0f;

float HalfArea(const BNode& n) {
    const float dx = n.max[0] - n.min[0], dy = n.max[1] - n.min[1], dz = n.max[2] - n.min[2];
    return dx * dy + dy * dz + dz * dx;
}

constexpr int32_t kBlockLanes = 4;

int32_t BlocksOf(int32_t triangles) { return (triangles + kBlockLanes - 1) / kBlockLanes; }

// Binary subtrees of at most this many triangles are walked as one leaf of packed
// blocks: fewer nodes near the bottom of the tree, where a wide node would hold little.
constexpr int32_t kMergedLeafTriangles = 2 * kBlockLanes;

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
    std::vector<int32_t> stack{leaf};
    while (!stack.empty()) {
        const BNode& b = bin[stack.back()];
        stack.pop_back();
        if (b.count == 0) {
            stack.push_back(b.left);
            stack.push_back(b.left + 1);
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
int WideChildren(const Binary& bin, int32_t root, int32_t* kids) {
    int count = 0;
    if (bin.IsLeaf(root)) {
        kids[count++] = root;
        return count;
    }
    const BNode& b = bin[root];
    kids[count++] = b.left;
    kids[count++] = b.left + 1;
    while (count < kWideChildren) {
        int best = -1;
        float bestArea = -1.0f;
        for (int i = 0; i < count; ++i) {
            const BNode& k = bin[kids[i]];
            if (!bin.IsLeaf(kids[i]) && HalfArea(k) > bestArea) {
                best = i;
                bestArea = HalfArea(k);
            }
        }
        if (best < 0) break;
        const int32_t opened = bin[kids[best]].left;
        kids[best] = opened;
        kids[count++] = opened + 1;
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
        const int count = WideChildren(bin, w.binary, kids);
        WideNode node = EmptyWideNode();
        for (int i = 0; i < count; ++i) {
            const BNode& k = bin[kids[i]];
            SetBox(node, i, k);
            if (bin.IsLeaf(kids[i])) {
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

// One cast's ray, lane-broadcast.
struct Ray {
    __m128 ox, oy, oz, ix, iy, iz, dx, dy, dz;
    bool negX, negY, negZ;  // which face of a box is near along each axis

    Ray(const wh::Vec3& o, const wh::Vec3& d, const wh::Vec3& inv)
        : ox(_mm_set1_ps(o.x)), oy(_mm_set1_ps(o.y)), oz(_mm_set1_ps(o.z)),
          ix(_mm_set1_ps(inv.x)), iy(_mm_set1_ps(inv.y)), iz(_mm_set1_ps(inv.z)),
          dx(_mm_set1_ps(d.x)), dy(_mm_set1_ps(d.y)), dz(_mm_set1_ps(d.z)),
          negX(inv.x < 0.0f), negY(inv.y < 0.0f), negZ(inv.z < 0.0f) {}
};

// A child to walk: an inner node (blocks 0) or a leaf's blocks, and its entry distance.
struct Entry {
    int32_t ref;
    int32_t blocks;
    float entry;
};

// The walk's stack: a fixed buffer covers every sane depth, a heap array takes over for
// degenerate trees.
class CastStack {
public:
    bool Empty() const { return size_ == 0; }
    void Push(const Entry& e) {
        if (size_ == capacity_) Grow();
        data_[size_++] = e;
    }
    Entry Pop() { return data_[--size_]; }

private:
    void Grow() {
        std::vector<Entry> bigger(capacity_ * 2);
        std::copy(data_, data_ + size_, bigger.begin());
        spill_ = std::move(bigger);
        data_ = spill_.data();
        capacity_ = spill_.size();
    }
    static constexpr size_t kInline = 96;
    Entry inline_[kInline];
    std::vector<Entry> spill_;
    Entry* data_ = inline_;
    size_t capacity_ = kInline, size_ = 0;
};

void Prefetch(const WideBvh& wide, const Entry& e) {
    const char* p = e.blocks == 0 ? reinterpret_cast<const char*>(&wide.nodes[static_cast<size_t>(e.ref)])
                                  : reinterpret_cast<const char*>(&wide.blocks[static_cast<size_t>(e.ref)]);
    const int lines = e.blocks == 0 ? 4 : 3;
    for (int l = 0; l < lines; ++l) _mm_prefetch(p + 64 * l, _MM_HINT_T0);
}

// Lanes first .. first + 3 of `n`: which boxes the ray enters before `tMax`, and where.
int EnteredBoxes(const Ray& r, const WideNode& n, int first, __m128 tMax, float* dist) {
    const __m128 nearX = _mm_mul_ps(_mm_sub_ps(_mm_load_ps((r.negX ? n.maxX : n.minX) + first), r.ox), r.ix);
    const __m128 farX = _mm_mul_ps(_mm_sub_ps(_mm_load_ps((r.negX ? n.minX : n.maxX) + first), r.ox), r.ix);
    const __m128 nearY = _mm_mul_ps(_mm_sub_ps(_mm_load_ps((r.negY ? n.maxY : n.minY) + first), r.oy), r.iy);
    const __m128 farY = _mm_mul_ps(_mm_sub_ps(_mm_load_ps((r.negY ? n.minY : n.maxY) + first), r.oy), r.iy);
    const __m128 nearZ = _mm_mul_ps(_mm_sub_ps(_mm_load_ps((r.negZ ? n.maxZ : n.minZ) + first), r.oz), r.iz);
    const __m128 farZ = _mm_mul_ps(_mm_sub_ps(_mm_load_ps((r.negZ ? n.minZ : n.maxZ) + first), r.oz), r.iz);
    const __m128 tNear = _mm_max_ps(_mm_max_ps(nearX, _mm_setzero_ps()), _mm_max_ps(nearY, nearZ));
    const __m128 tFar = _mm_min_ps(_mm_min_ps(farX, tMax), _mm_min_ps(farY, farZ));
    _mm_store_ps(dist + first, tNear);
    return _mm_movemask_ps(_mm_cmple_ps(tNear, tFar)) << first;
}

// The children of `n` whose boxes the ray enters before `tMax`, farthest first;
// returns how many.
int HitChildren(const Ray& r, const WideNode& n, float tMax, Entry* hits) {
    const __m128 limit = _mm_set1_ps(tMax);
    alignas(16) float dist[kWideChildren];
    // Children fill the lanes from the first, so a node of four or fewer skips the rest.
    int mask = EnteredBoxes(r, n, 0, limit, dist);
    if (n.child[4] >= 0) mask |= EnteredBoxes(r, n, 4, limit, dist);
    int count = 0;
    while (mask != 0) {
        const int i = std::countr_zero(static_cast<unsigned>(mask));
        mask &= mask - 1;
        const Entry h{n.child[i], n.blocks[i], dist[i]};
        int k = count++;
        while (k > 0 && hits[k - 1].entry < h.entry) {
            hits[k] = hits[k - 1];
            --k;
        }
        hits[k] = h;
    }
    return count;
}

// The hit so far and what the tie rule compares.
struct Nearest {
    int32_t slot = -1, leafFirst = 0, block = -1;
    int lane = 0;
};

// The binary cast's triangle test, in its order of operations, on four triangles at
// once; lanes that hit nearer than t (or tie and win) become the nearest hit.
void TestBlock(const Ray& r, const TriangleBlock& blk, int32_t index, float& t, Nearest& nearest) {
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    const __m128 e1x = _mm_load_ps(blk.e1x), e1y = _mm_load_ps(blk.e1y), e1z = _mm_load_ps(blk.e1z);
    const __m128 e2x = _mm_load_ps(blk.e2x), e2y = _mm_load_ps(blk.e2y), e2z = _mm_load_ps(blk.e2z);
    const __m128 px = _mm_sub_ps(_mm_mul_ps(r.dy, e2z), _mm_mul_ps(r.dz, e2y));
    const __m128 py = _mm_sub_ps(_mm_mul_ps(r.dz, e2x), _mm_mul_ps(r.dx, e2z));
    const __m128 pz = _mm_sub_ps(_mm_mul_ps(r.dx, e2y), _mm_mul_ps(r.dy, e2x));
    const __m128 det = _mm_add_ps(_mm_add_ps(_mm_mul_ps(e1x, px), _mm_mul_ps(e1y, py)), _mm_mul_ps(e1z, pz));
    __m128 ok = _mm_cmpge_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), det), _mm_set1_ps(kDetEps));
    if (_mm_movemask_ps(ok) == 0) return;
    const __m128 sx = _mm_sub_ps(r.ox, _mm_load_ps(blk.ax));
    const __m128 sy = _mm_sub_ps(r.oy, _mm_load_ps(blk.ay));
    const __m128 sz = _mm_sub_ps(r.oz, _mm_load_ps(blk.az));
    const __m128 u = _mm_div_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(sx, px), _mm_mul_ps(sy, py)), _mm_mul_ps(sz, pz)), det);
    ok = _mm_and_ps(ok, _mm_and_ps(_mm_cmpge_ps(u, zero), _mm_cmple_ps(u, one)));
    if (_mm_movemask_ps(ok) == 0) return;
    const __m128 qx = _mm_sub_ps(_mm_mul_ps(sy, e1z), _mm_mul_ps(sz, e1y));
    const __m128 qy = _mm_sub_ps(_mm_mul_ps(sz, e1x), _mm_mul_ps(sx, e1z));
    const __m128 qz = _mm_sub_ps(_mm_mul_ps(sx, e1y), _mm_mul_ps(sy, e1x));
    const __m128 v = _mm_div_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(r.dx, qx), _mm_mul_ps(r.dy, qy)), _mm_mul_ps(r.dz, qz)), det);
    ok = _mm_and_ps(ok, _mm_and_ps(_mm_cmpge_ps(v, zero), _mm_cmple_ps(_mm_add_ps(u, v), one)));
    if (_mm_movemask_ps(ok) == 0) return;
    const __m128 tt = _mm_div_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(e2x, qx), _mm_mul_ps(e2y, qy)), _mm_mul_ps(e2z, qz)), det);
    ok = _mm_and_ps(ok, _mm_and_ps(_mm_cmpgt_ps(tt, _mm_set1_ps(kMinHitT)), _mm_cmple_ps(tt, _mm_set1_ps(t))));
    int mask = _mm_movemask_ps(ok);
    if (mask == 0) return;
    alignas(16) float dist[4];
    _mm_store_ps(dist, tt);
    while (mask != 0) {
        const int i = std::countr_zero(static_cast<unsigned>(mask));
        mask &= mask - 1;
        const int32_t slot = blk.firstSlot + i;
        const int32_t leaf = blk.leafFirst[i];
        const bool tieWins =
            nearest.slot >= 0 && (leaf > nearest.leafFirst || (leaf == nearest.leafFirst && slot < nearest.slot));
        if (!(dist[i] < t || (dist[i] == t && tieWins))) continue;
        t = dist[i];
        nearest = {slot, leaf, index, i};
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

WideHit WideBvhNearest(const WideBvh& wide, const wh::Vec3& origin, const wh::Vec3& dir, const wh::Vec3& inv,
                       float& t) {
    t = kNoHit;
    WideHit hit;
    if (wide.nodes.empty()) return hit;
    const Ray ray(origin, dir, inv);
    CastStack stack;
    Nearest nearest;
    Entry e{0, 0, 0.0f};
    for (;;) {
        if (e.blocks == 0) {
            Entry hits[kWideChildren];
            const int count = HitChildren(ray, wide.nodes[static_cast<size_t>(e.ref)], t * kEntrySlack, hits);
            if (count > 0) {
                // All but the nearest go on the stack (and into the cache); the nearest
                // is walked next.
                for (int k = 0; k < count; ++k) Prefetch(wide, hits[k]);
                for (int k = 0; k + 1 < count; ++k) stack.Push(hits[k]);
                e = hits[count - 1];
                continue;
            }
        } else {
            for (int32_t b = e.ref; b < e.ref + e.blocks; ++b) TestBlock(ray, wide.blocks[static_cast<size_t>(b)], b, t, nearest);
        }
        // The next entry that may still hold a nearer hit.
        do {
            if (stack.Empty()) return {nearest.block, nearest.lane};
            e = stack.Pop();
        } while (e.entry > t * kEntrySlack);
    }
}

}  // namespace whbvh
