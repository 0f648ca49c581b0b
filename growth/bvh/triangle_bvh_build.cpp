// Binned SAH builder.
//
// Nodes of a large soup's upper tree are split one at a time, each binning and
// partitioning its slots on every thread. The subtrees below them are tasks that the
// workers take largest first; a task splits down its larger side and hands the
// smaller one back, until a fragment of fewer than kFragmentBelow triangles is left,
// which one thread builds depth first into a node array of its own and whose slots'
// triangles it copies into place. Every split depends only on the node's slots, and
// the parallel partition moves slots exactly as the one-thread in-place swap does, so
// the tree and the slot order are the same on any thread count.
//
// Node numbers are given at the end from the subtree sizes: a one-thread depth-first
// build numbers a subtree's nodes contiguously, so every fragment lands at a known
// offset. Large soups built on two threads or more are numbered as the grafted
// subtree tasks of the reference build: the upper tree first, then each task's
// subtree in turn.
//
// Per-triangle bounds (with the input index) travel with their slots, so every pass
// over a node's slots reads memory front to back; the children's boxes come from the
// parent's bins, so a node needs no pass of its own to find its box.
#include "growth/bvh/triangle_bvh.h"

#include "common/fork_join.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <type_traits>

#include <emmintrin.h>

namespace whbvh {
namespace {

constexpr int kBins = 16;
constexpr int32_t kLeafBelow = 5;        // fewer triangles always make a leaf
constexpr int32_t kSahLeafBelow = 17;    // below this a leaf may be cheaper than a split
constexpr int32_t kForcedSplitBin = 7;   // split bin when no binned split is valid
constexpr float kFlatExtent = 1e-12f;
constexpr float kBig = 1e30f;

// Subtrees below this many triangles are built by one thread as a fragment. At most
// the smallest task threshold of the grafted numbering, so that every fragment lies
// inside one task.
constexpr int32_t kFragmentBelow = 2048;
static_assert(kFragmentBelow >= kSahLeafBelow, "upper nodes always split");
// Nodes from this many triangles bin and partition on several threads.
constexpr int32_t kParallelNodeFrom = 1 << 15;

struct Box {
    wh::Vec3 min{kBig, kBig, kBig};
    wh::Vec3 max{-kBig, -kBig, -kBig};

    void Grow(const wh::Vec3& lo, const wh::Vec3& hi) {
        // Written so that a NaN coordinate never enters the box (and without branches).
        min.x = lo.x < min.x ? lo.x : min.x;
        min.y = lo.y < min.y ? lo.y : min.y;
        min.z = lo.z < min.z ? lo.z : min.z;
        max.x = hi.x > max.x ? hi.x : max.x;
        max.y = hi.y > max.y ? hi.y : max.y;
        max.z = hi.z > max.z ? hi.z : max.z;
    }
    void Grow(const Box& b) { Grow(b.min, b.max); }

    float Area() const {
        const wh::Vec3 d = max - min;
        if (d.x < 0.0f || d.y < 0.0f || d.z < 0.0f) return 0.0f;
        return 2.0f * (d.x * d.y + d.y * d.z + d.z * d.x);
    }
};

// One triangle in slot order: its bounds and its input index, 32 bytes. Bounds hold
// no -0 (it is stored as +0), so that box unions give the same bytes in any order.
struct Prim {
    float min[3];
    int32_t index;
    float max[3];
    int32_t pad;

    float Centre(int axis) const { return (min[axis] + max[axis]) * 0.5f; }
};
static_assert(sizeof(Prim) == 32 && std::is_trivially_default_constructible_v<Prim>,
              "slot buffers are allocated without being filled first");

// A node's slot range, with its box and centre box when they are already known.
struct Item {
    int32_t first = 0, count = 0;
    bool known = false;
    Box box, centres;
};

// Bin of a centre coordinate; NaN and out-of-range values clamp into 0..15.
inline int BinOf(float c, float lo, float extent) {
    const float f = (c - lo) * static_cast<float>(kBins) / extent;
    if (!(f >= 0.0f)) return 0;
    return f < static_cast<float>(kBins - 1) ? static_cast<int>(f) : kBins - 1;
}

// A box in SSE registers (the fourth lane is ignored). minps and maxps keep their
// second operand when the first is NaN, exactly as Box::Grow does.
struct WideBox {
    __m128 min = _mm_set1_ps(kBig);
    __m128 max = _mm_set1_ps(-kBig);

    void Grow(__m128 lo, __m128 hi) {
        min = _mm_min_ps(lo, min);
        max = _mm_max_ps(hi, max);
    }
    void Grow(const WideBox& b) { Grow(b.min, b.max); }
    Box ToBox() const {
        alignas(16) float lo[4], hi[4];
        _mm_store_ps(lo, min);
        _mm_store_ps(hi, max);
        Box b;
        b.min = {lo[0], lo[1], lo[2]};
        b.max = {hi[0], hi[1], hi[2]};
        return b;
    }
};

// A slot's bounds and centre as registers; the index lane is cleared so that it never
// feeds the arithmetic as a denormal.
struct PrimLanes {
    __m128 lo, hi, centre;

    explicit PrimLanes(const Prim& p) {
        const __m128 xyz = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
        lo = _mm_and_ps(_mm_loadu_ps(p.min), xyz);
        hi = _mm_and_ps(_mm_loadu_ps(p.max), xyz);
        centre = _mm_mul_ps(_mm_add_ps(lo, hi), _mm_set1_ps(0.5f));
    }
};

// Node box and centre box of a run of slots.
struct SlotScan {
    WideBox box, centres;

    void Add(const Prim* p, size_t begin, size_t end) {
        for (size_t k = begin; k < end; ++k) {
            const PrimLanes l(p[k]);
            box.Grow(l.lo, l.hi);
            centres.Grow(l.centre, l.centre);
        }
    }
    void Merge(const SlotScan& o) {
        box.Grow(o.box);
        centres.Grow(o.centres);
    }
};

// Bin counts, bin boxes and bin centre boxes of a run of slots; each slot's bin is
// also written to bins[slot] for the partition.
struct BinScan {
    WideBox box[kBins], centres[kBins];
    int32_t count[kBins] = {};

    void Add(const Prim* p, uint8_t* bins, size_t begin, size_t end, int axis, float lo, float extent) {
        size_t k = begin;
        // Four bins at a time: the same operations as BinOf, lane by lane.
        const __m128 vLo = _mm_set1_ps(lo), vBins = _mm_set1_ps(static_cast<float>(kBins));
        const __m128 vExtent = _mm_set1_ps(extent), vLast = _mm_set1_ps(static_cast<float>(kBins - 1));
        for (; k + 4 <= end; k += 4) {
            const __m128 c = _mm_set_ps(p[k + 3].Centre(axis), p[k + 2].Centre(axis), p[k + 1].Centre(axis),
                                        p[k].Centre(axis));
            __m128 f = _mm_div_ps(_mm_mul_ps(_mm_sub_ps(c, vLo), vBins), vExtent);
            f = _mm_min_ps(_mm_max_ps(f, _mm_setzero_ps()), vLast);  // NaN and below 0 give 0
            alignas(16) int32_t b[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(b), _mm_cvttps_epi32(f));
            for (int i = 0; i < 4; ++i) AddOne(p[k + i], bins, k + i, b[i]);
        }
        for (; k < end; ++k) AddOne(p[k], bins, k, BinOf(p[k].Centre(axis), lo, extent));
    }
    void AddOne(const Prim& prim, uint8_t* bins, size_t slot, int bin) {
        const PrimLanes l(prim);
        bins[slot] = static_cast<uint8_t>(bin);
        ++count[bin];
        box[bin].Grow(l.lo, l.hi);
        centres[bin].Grow(l.centre, l.centre);
    }
    void Merge(const BinScan& o) {
        for (int i = 0; i < kBins; ++i) {
            box[i].Grow(o.box[i]);
            centres[i].Grow(o.centres[i]);
            count[i] += o.count[i];
        }
    }
};

// Counts and box unions do not depend on how the slots are cut, so a scan gives the
// same result on any number of threads.
template <class Scan, class Add>
Scan ScanSlots(size_t count, unsigned threads, const Add& add) {
    Scan total;
    if (threads < 2 || count < static_cast<size_t>(kParallelNodeFrom)) {
        add(total, 0, count);
        return total;
    }
    std::vector<Scan> parts(threads);
    wh::ParallelRanges(count, threads, 0, [&](size_t b, size_t e, unsigned chunk) { add(parts[chunk], b, e); });
    for (const Scan& part : parts) total.Merge(part);
    return total;
}

// Buffers of one build, indexed by slot so that concurrent nodes use disjoint parts.
struct Scratch {
    std::unique_ptr<Prim[]> prims;
    std::unique_ptr<uint8_t[]> side;     // partition: 1 for slots going left
    std::unique_ptr<int32_t[]> misplaced;  // partition: slots on the wrong side
    size_t capacity = 0;
};

// The scratch of the last build is kept for the next, up to this many triangles.
constexpr size_t kKeptScratchTriangles = size_t{1} << 20;

std::mutex gScratchMutex;
std::unique_ptr<Scratch> gKeptScratch;

std::unique_ptr<Scratch> TakeScratch(size_t n) {
    {
        std::lock_guard<std::mutex> lock(gScratchMutex);
        if (gKeptScratch && gKeptScratch->capacity >= n) return std::move(gKeptScratch);
    }
    auto s = std::make_unique<Scratch>();
    s->prims = std::make_unique_for_overwrite<Prim[]>(n);
    s->side = std::make_unique_for_overwrite<uint8_t[]>(n);
    s->misplaced = std::make_unique_for_overwrite<int32_t[]>(n);
    s->capacity = n;
    return s;
}

void KeepScratch(std::unique_ptr<Scratch> s) {
    if (s->capacity > kKeptScratchTriangles) return;
    std::lock_guard<std::mutex> lock(gScratchMutex);
    if (!gKeptScratch || gKeptScratch->capacity < s->capacity) gKeptScratch = std::move(s);
}

// The in-place partition that puts slots whose bin is at most `split` to the front: the
// k-th right-side slot from the front swaps with the k-th left-side slot from the back.
// Returns the number of left-side slots. bins[k] is the bin of the slot that was at k
// before the partition; every position is read before it is swapped.
int32_t PartitionSerial(Prim* prims, const uint8_t* bins, int32_t count, int split) {
    auto onLeft = [&](int32_t k) { return bins[k] <= split; };
    int32_t i = 0, j = count - 1;
    for (;;) {
        while (i <= j && onLeft(i)) ++i;
        while (j > i && !onLeft(j)) --j;
        if (i >= j) break;
        std::swap(prims[i], prims[j]);
        ++i;
        --j;
    }
    return i;
}

// The same swaps made on several threads: sides and counts per range, then the
// misplaced slots of each side listed in order, then the k-th of the front list
// swapped with the k-th from the end of the back list.
// side[k] holds the bins on entry and the sides (1: left) after.
int32_t PartitionParallel(Prim* prims, uint8_t* side, int32_t* misplaced, int32_t count, unsigned threads,
                          int split) {
    const auto n = static_cast<size_t>(count);
    std::vector<size_t> lefts(threads, 0);
    wh::ParallelRanges(n, threads, 0, [&](size_t b, size_t e, unsigned chunk) {
        size_t c = 0;
        for (size_t k = b; k < e; ++k) {
            side[k] = side[k] <= split ? 1 : 0;
            c += side[k];
        }
        lefts[chunk] = c;
    });
    size_t mid = 0;
    for (size_t c : lefts) mid += c;

    // Misplaced: right-side slots before mid (front) and left-side slots from mid (back).
    std::vector<size_t> fronts(threads, 0), backs(threads, 0);
    auto misplacedAt = [&](size_t k) { return k < mid ? side[k] == 0 : side[k] != 0; };
    wh::ParallelRanges(n, threads, 0, [&](size_t b, size_t e, unsigned chunk) {
        size_t f = 0, bk = 0;
        for (size_t k = b; k < e; ++k)
            if (misplacedAt(k)) (k < mid ? f : bk) += 1;
        fronts[chunk] = f;
        backs[chunk] = bk;
    });
    size_t pairs = 0;
    for (size_t f : fronts) pairs += f;
    if (pairs == 0) return static_cast<int32_t>(mid);
    int32_t* front = misplaced;
    int32_t* back = misplaced + pairs;
    std::vector<size_t> frontAt(threads, 0), backAt(threads, 0);
    for (unsigned c = 1; c < threads; ++c) {
        frontAt[c] = frontAt[c - 1] + fronts[c - 1];
        backAt[c] = backAt[c - 1] + backs[c - 1];
    }
    wh::ParallelRanges(n, threads, 0, [&](size_t b, size_t e, unsigned chunk) {
        size_t f = frontAt[chunk], bk = backAt[chunk];
        for (size_t k = b; k < e; ++k) {
            if (!misplacedAt(k)) continue;
            if (k < mid) front[f++] = static_cast<int32_t>(k);
            else back[bk++] = static_cast<int32_t>(k);
        }
    });
    wh::ParallelRanges(pairs, threads, 0, [&](size_t b, size_t e, unsigned) {
        for (size_t q = b; q < e; ++q) std::swap(prims[front[q]], prims[back[pairs - 1 - q]]);
    });
    return static_cast<int32_t>(mid);
}

struct Build {
    const float* soup = nullptr;
    Prim* prims = nullptr;
    uint8_t* side = nullptr;
    int32_t* misplaced = nullptr;
    int32_t* order = nullptr;
    float* reordered = nullptr;  // triangles in slot order, when asked for
    unsigned threads = 1;
};

// What a node becomes: a leaf, or two children.
struct Split {
    bool leaf = true;
    Item left, right;
};

Box UnionOf(const WideBox* boxes, int from, int to) {
    WideBox b;
    for (int i = from; i < to; ++i) b.Grow(boxes[i]);
    return b.ToBox();
}

// Finds the node's box and its split; partitions its slots. `threads` above 1 lets a
// big node scan and partition on several threads.
Split BvhSplitNode(const Build& build, Item& item, unsigned threads) {
    Prim* prims = build.prims + item.first;
    const auto count = static_cast<size_t>(item.count);
    if (!item.known) {
        const SlotScan scan =
            ScanSlots<SlotScan>(count, threads, [&](SlotScan& s, size_t b, size_t e) { s.Add(prims, b, e); });
        item.box = scan.box.ToBox();
        item.centres = scan.centres.ToBox();
        item.known = true;
    }
    Split split;
    if (item.count < kLeafBelow) return split;

    const wh::Vec3 extent = item.centres.max - item.centres.min;
    int axis = 0;
    if (extent.y > extent.x) axis = 1;
    if (extent.z > extent[axis]) axis = 2;
    const float axisExtent = extent[axis];
    int32_t mid = item.count / 2;
    bool byBins = false;
    BinScan bins;
    int bestSplit = -1;
    if (axisExtent > kFlatExtent) {
        const float lo = item.centres.min[axis];
        uint8_t* slotBins = build.side + item.first;
        bins = ScanSlots<BinScan>(count, threads, [&](BinScan& s, size_t b, size_t e) {
            s.Add(prims, slotBins, b, e, axis, lo, axisExtent);
        });
        Box binBox[kBins];
        for (int b = 0; b < kBins; ++b) binBox[b] = bins.box[b].ToBox();

        // Right-hand sweep first so the left sweep can cost each split as it goes.
        float rightArea[kBins];
        int32_t rightCount[kBins];
        Box acc;
        int32_t accCount = 0;
        for (int b = kBins - 1; b > 0; --b) {
            acc.Grow(binBox[b]);
            accCount += bins.count[b];
            rightArea[b] = acc.Area();
            rightCount[b] = accCount;
        }
        float bestCost = 0.0f;
        acc = Box{};
        accCount = 0;
        for (int s = 0; s < kBins - 1; ++s) {
            acc.Grow(binBox[s]);
            accCount += bins.count[s];
            if (accCount == 0 || rightCount[s + 1] == 0) continue;
            const float cost = static_cast<float>(accCount) * acc.Area() +
                               static_cast<float>(rightCount[s + 1]) * rightArea[s + 1];
            if (bestSplit < 0 || cost < bestCost) {
                bestSplit = s;
                bestCost = cost;
            }
        }

        if (bestSplit < 0) {
            if (item.count < kSahLeafBelow) return split;
            bestSplit = kForcedSplitBin;
        } else if (item.count < kSahLeafBelow && static_cast<float>(item.count) * item.box.Area() <= bestCost) {
            return split;
        }

        // Slots whose bin is at most bestSplit go to the front.
        const int32_t left = threads >= 2 && item.count >= kParallelNodeFrom
                                 ? PartitionParallel(prims, slotBins, build.misplaced + item.first, item.count,
                                                     threads, bestSplit)
                                 : PartitionSerial(prims, slotBins, item.count, bestSplit);
        if (left != 0 && left != item.count) {
            mid = left;
            byBins = true;
        }
    }

    split.leaf = false;
    split.left.first = item.first;
    split.left.count = mid;
    split.right.first = item.first + mid;
    split.right.count = item.count - mid;
    if (byBins) {
        // The sides are exactly the bins on either side of the split.
        split.left.known = split.right.known = true;
        split.left.box = UnionOf(bins.box, 0, bestSplit + 1);
        split.left.centres = UnionOf(bins.centres, 0, bestSplit + 1);
        split.right.box = UnionOf(bins.box, bestSplit + 1, kBins);
        split.right.centres = UnionOf(bins.centres, bestSplit + 1, kBins);
    }
    return split;
}

void StoreBox(BNode& node, const Box& b) {
    node.min[0] = b.min.x;
    node.min[1] = b.min.y;
    node.min[2] = b.min.z;
    node.max[0] = b.max.x;
    node.max[1] = b.max.y;
    node.max[2] = b.max.z;
}

// A subtree of the upper tree (two children) or a fragment (its nodes in depth-first
// order, root first, children numbered from 1).
struct Subtree {
    BNode node{};
    int32_t count = 0;  // triangles
    std::unique_ptr<Subtree> left, right;
    std::vector<BNode> fragment;
    size_t descendants = 0;        // nodes below the root
    size_t upperDescendants = 0;   // of those, how many the grafted numbering puts in the upper tree

    bool IsFragment() const { return !left; }
};

// Builds a fragment depth first on one thread (right child first), then writes its
// slots' order entries and, when asked for, its triangles in slot order.
void BvhBuildSah(const Build& build, Item root, Subtree& out) {
    std::vector<BNode>& nodes = out.fragment;
    nodes.reserve(2 * static_cast<size_t>(root.count));
    nodes.push_back(BNode{});
    struct Work {
        int32_t node;
        Item item;
    };
    std::vector<Work> stack;
    stack.reserve(64);
    stack.push_back({0, root});
    while (!stack.empty()) {
        Work w = stack.back();
        stack.pop_back();
        const Split split = BvhSplitNode(build, w.item, 1);
        BNode& node = nodes[static_cast<size_t>(w.node)];
        StoreBox(node, w.item.box);
        if (split.leaf) {
            node.left = w.item.first;
            node.count = w.item.count;
            continue;
        }
        const auto left = static_cast<int32_t>(nodes.size());
        node.left = left;
        node.count = 0;
        nodes.push_back(BNode{});
        nodes.push_back(BNode{});
        stack.push_back({left, split.left});
        stack.push_back({left + 1, split.right});  // popped first
    }
    out.node = nodes[0];
    out.descendants = nodes.size() - 1;

    const auto first = static_cast<size_t>(root.first);
    for (size_t k = first; k < first + static_cast<size_t>(root.count); ++k) {
        const int32_t index = build.prims[k].index;
        build.order[k] = index;
        if (build.reordered != nullptr) {
            const float* src = build.soup + 9 * static_cast<size_t>(index);
            std::copy(src, src + 9, build.reordered + 9 * k);
        }
    }
}

// A node still to be built, and where its subtree goes.
struct Pending {
    Item item;
    Subtree* at;
};

// Splits an upper node: stores its box and makes its two (empty) children.
Split SplitUpper(const Build& build, Pending& p, unsigned threads) {
    p.at->count = p.item.count;
    const Split split = BvhSplitNode(build, p.item, threads);
    StoreBox(p.at->node, p.item.box);
    p.at->left = std::make_unique<Subtree>();
    p.at->right = std::make_unique<Subtree>();
    return split;
}

// Subtree tasks shared by the workers, the largest first, so that big subtrees start
// early and split while small ones fill the gaps.
class TaskQueue {
public:
    explicit TaskQueue(std::vector<Pending> tasks) : heap_(std::move(tasks)) {
        std::make_heap(heap_.begin(), heap_.end(), Smaller);
    }

    // Waits for a task; false once every task is done, or once one has failed.
    bool Take(Pending& task) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return failed_ || !heap_.empty() || busy_ == 0; });
        if (failed_ || heap_.empty()) return false;
        std::pop_heap(heap_.begin(), heap_.end(), Smaller);
        task = heap_.back();
        heap_.pop_back();
        ++busy_;
        return true;
    }
    void Add(const Pending& task) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            heap_.push_back(task);
            std::push_heap(heap_.begin(), heap_.end(), Smaller);
        }
        changed_.notify_one();
    }
    void Done() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (--busy_ == 0 && heap_.empty()) changed_.notify_all();
    }
    // A task threw (out of memory): the build is lost, so every waiting worker leaves
    // and the exception reaches the caller instead of the workers waiting forever.
    void Fail() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            failed_ = true;
            --busy_;
        }
        changed_.notify_all();
    }

private:
    static bool Smaller(const Pending& a, const Pending& b) { return a.item.count < b.item.count; }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Pending> heap_;
    size_t busy_ = 0;
    bool failed_ = false;
};

// Builds one task: splits down the larger side, handing the smaller one back to the
// queue while other workers may need work, until a fragment is left.
void BvhSubtreeWorker(const Build& build, Pending task, TaskQueue& queue) {
    for (;;) {
        if (task.item.count < kFragmentBelow) {
            task.at->count = task.item.count;
            BvhBuildSah(build, task.item, *task.at);
            return;
        }
        const Split split = SplitUpper(build, task, 1);
        const bool leftSmaller = split.left.count <= split.right.count;
        queue.Add({leftSmaller ? split.left : split.right, leftSmaller ? task.at->left.get() : task.at->right.get()});
        task = {leftSmaller ? split.right : split.left, leftSmaller ? task.at->right.get() : task.at->left.get()};
    }
}

// Builds the tree of `root` into `tree`. Nodes of a `bigNode` triangles or more are
// split one at a time with every thread scanning and partitioning; the subtrees below
// them are tasks for the workers.
void BuildSubtrees(const Build& build, const Item& root, Subtree& tree, size_t bigNode) {
    std::vector<Pending> tasks;
    std::vector<Pending> big{{root, &tree}};
    while (!big.empty()) {
        Pending p = big.back();
        big.pop_back();
        if (build.threads < 2 || static_cast<size_t>(p.item.count) < bigNode || p.item.count < kFragmentBelow) {
            tasks.push_back(p);
            continue;
        }
        const Split split = SplitUpper(build, p, build.threads);
        big.push_back({split.left, p.at->left.get()});
        big.push_back({split.right, p.at->right.get()});
    }
    TaskQueue queue(std::move(tasks));
    wh::RunWorkers(build.threads, [&](unsigned) {
        Pending task;
        while (queue.Take(task)) {
            try {
                BvhSubtreeWorker(build, task, queue);
            } catch (...) {
                queue.Fail();
                throw;
            }
            queue.Done();
        }
    });
}

// Subtrees in an order where every child comes before its parent.
std::vector<Subtree*> ChildrenFirst(Subtree& root) {
    std::vector<Subtree*> preorder{&root};
    for (size_t i = 0; i < preorder.size(); ++i) {
        if (preorder[i]->IsFragment()) continue;
        preorder.push_back(preorder[i]->left.get());
        preorder.push_back(preorder[i]->right.get());
    }
    std::reverse(preorder.begin(), preorder.end());
    return preorder;
}

// A fragment placed in the final array: its root at `at`, its other nodes from `from`.
struct Placement {
    const Subtree* fragment;
    int32_t at, from;
};

// Numbers `root`'s subtree as the one-thread depth-first build does: a node at `at`
// whose children are made when the next free node is `from` gets them at from and
// from + 1; the right child's subtree comes first, the left one's after it. Upper
// nodes go straight into `nodes`, fragments into `placements`.
void PlaceDepthFirst(const Subtree& root, int32_t at, int32_t from, BNode* nodes,
                     std::vector<Placement>& placements) {
    struct Work {
        const Subtree* s;
        int32_t at, from;
    };
    std::vector<Work> stack{{&root, at, from}};
    while (!stack.empty()) {
        const Work w = stack.back();
        stack.pop_back();
        if (w.s->IsFragment()) {
            placements.push_back({w.s, w.at, w.from});
            continue;
        }
        BNode& node = nodes[static_cast<size_t>(w.at)];
        node = w.s->node;
        node.left = w.from;
        node.count = 0;
        stack.push_back({w.s->right.get(), w.from + 1, w.from + 2});
        stack.push_back({w.s->left.get(), w.from, w.from + 2 + static_cast<int32_t>(w.s->right->descendants)});
    }
}

// Numbers the tree as the reference build grafts its subtree tasks: nodes of at least
// `threshold` triangles (and the root) form the upper tree, numbered depth first among
// themselves; the subtrees below them are tasks, taken in the order a depth-first walk
// (right child first) meets them, each numbered depth first after the nodes before it.
void PlaceGrafted(const Subtree& root, int32_t threshold, BNode* nodes,
                  std::vector<Placement>& placements) {
    struct Work {
        const Subtree* s;
        int32_t at, from;
    };
    std::vector<Work> tasks;
    std::vector<Work> stack{{&root, 0, 1}};
    while (!stack.empty()) {
        const Work w = stack.back();
        stack.pop_back();
        if (w.s != &root && w.s->count < threshold) {
            tasks.push_back(w);
            continue;
        }
        BNode& node = nodes[static_cast<size_t>(w.at)];
        node = w.s->node;
        node.left = w.from;
        node.count = 0;
        const Subtree& right = *w.s->right;
        const size_t rightUpper = right.count < threshold ? 0 : right.upperDescendants;
        stack.push_back({w.s->left.get(), w.from, w.from + 2 + static_cast<int32_t>(rightUpper)});
        stack.push_back({&right, w.from + 1, w.from + 2});  // popped first
    }
    auto next = static_cast<int32_t>(1 + root.upperDescendants);
    for (const Work& task : tasks) {
        PlaceDepthFirst(*task.s, task.at, next, nodes, placements);
        next += static_cast<int32_t>(task.s->descendants);
    }
}

template <class Nodes>
bool BuildTree(std::span<const float> triangles, Nodes& nodes, std::vector<int32_t>& order,
               float* reordered, unsigned threads) {
    nodes.clear();
    order.clear();
    const size_t n = triangles.size() / 9;
    if (n < 1 || n > kMaxBvhTriangles) return false;
    const unsigned T = wh::ResolveThreadCount(threads);
    order.resize(n);

    std::unique_ptr<Scratch> scratch = TakeScratch(n);
    Build build;
    build.soup = triangles.data();
    build.prims = scratch->prims.get();
    build.side = scratch->side.get();
    build.misplaced = scratch->misplaced.get();
    build.order = order.data();
    build.reordered = reordered;
    build.threads = T;

    // Bounds pass (BvhBoundsWorker), which also finds the root's box and centre box.
    std::vector<SlotScan> rootParts(T);
    wh::ParallelRanges(n, T, kFragmentBelow, [&](size_t b, size_t e, unsigned chunk) {
        for (size_t i = b; i < e; ++i) {
            const float* t = build.soup + 9 * i;
            Box box;
            for (int c = 0; c < 3; ++c) {
                const wh::Vec3 p{t[3 * c], t[3 * c + 1], t[3 * c + 2]};
                box.Grow(p, p);
            }
            // Adding +0 turns -0 into +0 and keeps every other value.
            build.prims[i] = {{box.min.x + 0.0f, box.min.y + 0.0f, box.min.z + 0.0f},
                              static_cast<int32_t>(i),
                              {box.max.x + 0.0f, box.max.y + 0.0f, box.max.z + 0.0f},
                              0};
        }
        rootParts[chunk].Add(build.prims, b, e);
    });
    SlotScan rootScan;
    for (const SlotScan& part : rootParts) rootScan.Merge(part);
    Item root;
    root.count = static_cast<int32_t>(n);
    root.box = rootScan.box.ToBox();
    root.centres = rootScan.centres.ToBox();
    root.known = true;

    Subtree tree;
    BuildSubtrees(build, root, tree, std::max<size_t>(kParallelNodeFrom, n / (2 * T)));

    for (Subtree* s : ChildrenFirst(tree)) {
        if (s->IsFragment()) continue;
        s->descendants = 2 + s->left->descendants + s->right->descendants;
    }
    nodes.resize(1 + tree.descendants);
    std::vector<Placement> placements;
    if (n > kParallelBuildAbove && T >= 2) {
        const int32_t threshold = std::max(static_cast<int32_t>(n / 64), int32_t{2048});
        for (Subtree* s : ChildrenFirst(tree)) {
            if (s->IsFragment()) continue;
            auto upper = [threshold](const Subtree& c) { return c.count >= threshold ? c.upperDescendants : 0; };
            s->upperDescendants = 2 + upper(*s->left) + upper(*s->right);
        }
        PlaceGrafted(tree, threshold, nodes.data(), placements);
    } else {
        PlaceDepthFirst(tree, 0, 1, nodes.data(), placements);
    }
    wh::ParallelChunks(placements.size(), 16, T, [&](size_t begin, size_t end) {
        for (size_t k = begin; k < end; ++k) {
            const Placement& p = placements[k];
            const std::vector<BNode>& local = p.fragment->fragment;
            const int32_t shift = p.from - 1;
            auto place = [shift](BNode node) {
                if (node.count == 0) node.left += shift;
                return node;
            };
            nodes[static_cast<size_t>(p.at)] = place(local[0]);
            std::transform(local.begin() + 1, local.end(), nodes.begin() + p.from, place);
        }
    });
    KeepScratch(std::move(scratch));
    return true;
}

}  // namespace

bool BvhBuild(std::span<const float> triangles, std::vector<BNode>& nodes, std::vector<int32_t>& order,
              unsigned threads) {
    return BuildTree(triangles, nodes, order, nullptr, threads);
}

void BvhBuildAndReorder(TriangleBvh& bvh, std::span<const float> triangles, unsigned threads) {
    bvh.nodes.clear();
    bvh.triangles.clear();
    bvh.order.clear();
    bvh.wide = {};
    const size_t n = triangles.size() / 9;
    if (n < 1 || n > kMaxBvhTriangles) return;
    bvh.triangles.resize(9 * n);
    if (!BuildTree(triangles, bvh.nodes, bvh.order, bvh.triangles.data(), threads)) {
        bvh.triangles.clear();
        return;
    }
    BuildWideBvh(bvh.nodes, bvh.triangles, bvh.order, bvh.wide, threads);
}

}  // namespace whbvh
