// Binned SAH builder. The upper tree is built on the calling thread; for large soups
// the subtrees below a size threshold are queued as tasks, built on worker threads
// into node arrays of their own and grafted in task order, which gives the same tree
// (up to node numbering) and the same slot order as a build on one thread.
//
// The per-triangle bounds are kept in slot order, swapped along with the order array,
// so that every pass over a node's slots reads memory front to back.
#include "growth/bvh/triangle_bvh.h"

#include "common/fork_join.h"

#include <algorithm>
#include <atomic>
#include <numeric>

namespace whbvh {
namespace {

constexpr int kBins = 16;
constexpr int32_t kLeafBelow = 5;        // fewer triangles always make a leaf
constexpr int32_t kSahLeafBelow = 17;    // below this a leaf may be cheaper than a split
constexpr int32_t kForcedSplitBin = 7;   // split bin when no binned split is valid
constexpr float kFlatExtent = 1e-12f;
constexpr float kBig = 1e30f;

struct TriBounds {
    wh::Vec3 min, max, centre;
};

struct BuildItem {
    int32_t node, first, count;
};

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

// Bin of a centre coordinate; NaN and out-of-range values clamp into 0..15.
inline int BinOf(float c, float lo, float extent) {
    const float f = (c - lo) * static_cast<float>(kBins) / extent;
    if (!(f >= 0.0f)) return 0;
    return f < static_cast<float>(kBins - 1) ? static_cast<int>(f) : kBins - 1;
}

// Node box and centre box of a run of slots.
struct SlotScan {
    Box box, centres;

    void Add(const TriBounds* b, size_t begin, size_t end) {
        for (size_t k = begin; k < end; ++k) {
            box.Grow(b[k].min, b[k].max);
            centres.Grow(b[k].centre, b[k].centre);
        }
    }
    void Merge(const SlotScan& o) {
        box.Grow(o.box);
        centres.Grow(o.centres);
    }
};

// Bin counts and bin boxes of a run of slots.
struct BinScan {
    Box box[kBins];
    int32_t count[kBins] = {};

    void Add(const TriBounds* b, size_t begin, size_t end, int axis, float lo, float extent) {
        for (size_t k = begin; k < end; ++k) {
            const int bin = BinOf(b[k].centre[axis], lo, extent);
            ++count[bin];
            box[bin].Grow(b[k].min, b[k].max);
        }
    }
    void Merge(const BinScan& o) {
        for (int i = 0; i < kBins; ++i) {
            box[i].Grow(o.box[i]);
            count[i] += o.count[i];
        }
    }
};

// Big nodes of a large soup's upper tree are scanned on several threads. Counts and box
// unions do not depend on how the slots are split, so the tree is the same for any
// thread count.
constexpr size_t kParallelScanAbove = 1 << 16;

template <class Scan, class Add>
Scan ScanSlots(size_t count, unsigned threads, const Add& add) {
    Scan total;
    if (threads < 2 || count < kParallelScanAbove) {
        add(total, 0, count);
        return total;
    }
    std::vector<Scan> parts(threads);
    wh::ParallelRanges(count, threads, 0, [&](size_t b, size_t e, unsigned chunk) { add(parts[chunk], b, e); });
    for (const Scan& part : parts) total.Merge(part);
    return total;
}

// The in-place partition that puts slots on the left side (onLeft) to the front: the
// k-th right-side slot from the front swaps with the k-th left-side slot from the back.
// Returns the number of left-side slots. Big nodes decide sides and swap on several
// threads; the swaps are the same, so is the result.
template <class OnLeft>
int32_t PartitionSlots(int32_t* slots, TriBounds* slotBounds, int32_t count, unsigned threads, const OnLeft& onLeft) {
    if (threads < 2 || static_cast<size_t>(count) < kParallelScanAbove) {
        int32_t i = 0, j = count - 1;
        for (;;) {
            while (i <= j && onLeft(i)) ++i;
            while (j > i && !onLeft(j)) --j;
            if (i >= j) break;
            std::swap(slots[i], slots[j]);
            std::swap(slotBounds[i], slotBounds[j]);
            ++i;
            --j;
        }
        return i;
    }
    const auto n = static_cast<size_t>(count);
    std::vector<uint8_t> left(n);
    std::vector<size_t> leftCounts(threads, 0);
    wh::ParallelRanges(n, threads, 0, [&](size_t b, size_t e, unsigned chunk) {
        size_t c = 0;
        for (size_t k = b; k < e; ++k) {
            left[k] = onLeft(static_cast<int32_t>(k)) ? 1 : 0;
            c += left[k];
        }
        leftCounts[chunk] = c;
    });
    size_t mid = 0;
    for (size_t c : leftCounts) mid += c;
    std::vector<int32_t> front, back;  // misplaced slots, each in ascending order
    for (size_t k = 0; k < mid; ++k)
        if (!left[k]) front.push_back(static_cast<int32_t>(k));
    for (size_t k = mid; k < n; ++k)
        if (left[k]) back.push_back(static_cast<int32_t>(k));
    const size_t pairs = front.size();
    wh::ParallelRanges(pairs, threads, 0, [&](size_t b, size_t e, unsigned) {
        for (size_t q = b; q < e; ++q) {
            const int32_t i = front[q], j = back[pairs - 1 - q];
            std::swap(slots[i], slots[j]);
            std::swap(slotBounds[i], slotBounds[j]);
        }
    });
    return static_cast<int32_t>(mid);
}

void BvhBoundsWorker(std::span<const float> soup, std::vector<TriBounds>& bounds, size_t worker, size_t stride) {
    for (size_t i = worker; i < bounds.size(); i += stride) {
        const float* t = soup.data() + 9 * i;
        Box b;
        for (int c = 0; c < 3; ++c) {
            const wh::Vec3 p{t[3 * c], t[3 * c + 1], t[3 * c + 2]};
            b.Grow(p, p);
        }
        bounds[i] = {b.min, b.max, (b.min + b.max) * 0.5f};
    }
}

void StoreBox(BNode& node, const Box& b) {
    node.min[0] = b.min.x;
    node.min[1] = b.min.y;
    node.min[2] = b.min.z;
    node.max[0] = b.max.x;
    node.max[1] = b.max.y;
    node.max[2] = b.max.z;
}

void BvhSplitNode(std::vector<BNode>& nodes, std::vector<BuildItem>& stack, const BuildItem& item, int32_t mid) {
    const auto left = static_cast<int32_t>(nodes.size());
    nodes.push_back(BNode{});
    nodes.push_back(BNode{});
    nodes[item.node].left = left;
    nodes[item.node].count = 0;
    stack.push_back({left, item.first, mid});
    stack.push_back({left + 1, item.first + mid, item.count - mid});  // popped first
}

// Builds the subtree of `root` into nodes. With a task list and a threshold of at least
// 1, items (other than the root) below the threshold are queued there instead.
void BvhBuildSah(std::vector<BNode>& nodes, std::vector<int32_t>& order, std::vector<TriBounds>& bounds,
                 const BuildItem& root, int32_t threshold, std::vector<BuildItem>* tasks, unsigned threads) {
    std::vector<BuildItem> stack;
    stack.reserve(128);
    stack.push_back(root);
    while (!stack.empty()) {
        const BuildItem item = stack.back();
        stack.pop_back();
        if (tasks && threshold >= 1 && item.count < threshold && item.node != root.node) {
            tasks->push_back(item);
            continue;
        }

        int32_t* slots = order.data() + item.first;
        TriBounds* slotBounds = bounds.data() + item.first;
        const auto slotCount = static_cast<size_t>(item.count);
        const SlotScan scan = ScanSlots<SlotScan>(
            slotCount, threads, [&](SlotScan& sc, size_t b, size_t e) { sc.Add(slotBounds, b, e); });
        const Box& box = scan.box;
        const Box& centres = scan.centres;
        BNode& node = nodes[item.node];
        StoreBox(node, box);
        if (item.count < kLeafBelow) {
            node.left = item.first;
            node.count = item.count;
            continue;
        }

        const wh::Vec3 extent = centres.max - centres.min;
        int axis = 0;
        if (extent.y > extent.x) axis = 1;
        if (extent.z > extent[axis]) axis = 2;
        const float axisExtent = extent[axis];
        if (!(axisExtent > kFlatExtent)) {
            BvhSplitNode(nodes, stack, item, item.count / 2);
            continue;
        }
        const float lo = centres.min[axis];

        const BinScan bins = ScanSlots<BinScan>(slotCount, threads, [&](BinScan& sc, size_t b, size_t e) {
            sc.Add(slotBounds, b, e, axis, lo, axisExtent);
        });
        const Box* binBox = bins.box;
        const int32_t* binCount = bins.count;

        // Right-hand sweep first so the left sweep can cost each split as it goes.
        float rightArea[kBins];
        int32_t rightCount[kBins];
        Box acc;
        int32_t accCount = 0;
        for (int b = kBins - 1; b > 0; --b) {
            acc.Grow(binBox[b]);
            accCount += binCount[b];
            rightArea[b] = acc.Area();
            rightCount[b] = accCount;
        }
        int bestSplit = -1;
        float bestCost = 0.0f;
        acc = Box{};
        accCount = 0;
        for (int s = 0; s < kBins - 1; ++s) {
            acc.Grow(binBox[s]);
            accCount += binCount[s];
            if (accCount == 0 || rightCount[s + 1] == 0) continue;
            const float cost = static_cast<float>(accCount) * acc.Area() +
                               static_cast<float>(rightCount[s + 1]) * rightArea[s + 1];
            if (bestSplit < 0 || cost < bestCost) {
                bestSplit = s;
                bestCost = cost;
            }
        }

        int split = bestSplit;
        if (bestSplit < 0) {
            if (item.count < kSahLeafBelow) {
                node.left = item.first;
                node.count = item.count;
                continue;
            }
            split = kForcedSplitBin;
        } else if (item.count < kSahLeafBelow && static_cast<float>(item.count) * box.Area() <= bestCost) {
            node.left = item.first;
            node.count = item.count;
            continue;
        }

        // Slots whose bin is at most `split` go to the front.
        auto onLeft = [&](int32_t k) { return BinOf(slotBounds[k].centre[axis], lo, axisExtent) <= split; };
        int32_t mid = PartitionSlots(slots, slotBounds, item.count, threads, onLeft);
        if (mid == 0 || mid == item.count) mid = item.count / 2;
        BvhSplitNode(nodes, stack, item, mid);
    }
}

void BvhSubtreeWorker(std::vector<int32_t>& order, std::vector<TriBounds>& bounds,
                      const std::vector<BuildItem>& tasks, std::vector<std::vector<BNode>>& taskNodes,
                      std::atomic<size_t>& next) {
    for (;;) {
        const size_t k = next.fetch_add(1, std::memory_order_relaxed);
        if (k >= tasks.size()) return;
        std::vector<BNode>& sub = taskNodes[k];
        sub.reserve(2 * static_cast<size_t>(tasks[k].count));
        sub.push_back(BNode{});
        BvhBuildSah(sub, order, bounds, {0, tasks[k].first, tasks[k].count}, 0, nullptr, 1);
    }
}

}  // namespace

bool BvhBuild(std::span<const float> triangles, std::vector<BNode>& nodes, std::vector<int32_t>& order,
              unsigned threads) {
    nodes.clear();
    order.clear();
    const size_t n = triangles.size() / 9;
    if (n < 1 || n > kMaxBvhTriangles) return false;
    const unsigned T = wh::ResolveThreadCount(threads);

    std::vector<TriBounds> bounds(n);
    const size_t workers = std::min<size_t>(T, n);
    wh::RunWorkers(static_cast<unsigned>(workers),
                   [&](unsigned w) { BvhBoundsWorker(triangles, bounds, w, workers); });

    order.resize(n);
    std::iota(order.begin(), order.end(), 0);
    nodes.reserve(2 * n);
    nodes.push_back(BNode{});

    const auto count = static_cast<int32_t>(n);
    const bool parallel = n > kParallelBuildAbove && T >= 2;
    std::vector<BuildItem> tasks;
    const int32_t threshold = parallel ? std::max(count / 64, 2048) : 0;
    // Small soups are built on the calling thread alone; for large ones the upper tree's
    // big nodes are also scanned and partitioned on T threads.
    BvhBuildSah(nodes, order, bounds, {0, 0, count}, threshold, parallel ? &tasks : nullptr, parallel ? T : 1);
    if (tasks.empty()) return true;

    std::vector<std::vector<BNode>> taskNodes(tasks.size());
    std::atomic<size_t> next{0};
    wh::RunWorkers(static_cast<unsigned>(std::min<size_t>(T, tasks.size())),
                   [&](unsigned) { BvhSubtreeWorker(order, bounds, tasks, taskNodes, next); });

    // Graft in task order: each task's root replaces the node that queued it and its
    // other nodes follow the main nodes in task order. Every task's place is known up
    // front, so the copies run in parallel.
    std::vector<size_t> bases(tasks.size());
    size_t total = nodes.size();
    for (size_t k = 0; k < tasks.size(); ++k) {
        bases[k] = total;
        total += taskNodes[k].size() - 1;
    }
    nodes.resize(total);
    wh::ParallelChunks(tasks.size(), 1, T, [&](size_t begin, size_t end) {
        for (size_t k = begin; k < end; ++k) {
            const auto base = static_cast<int32_t>(bases[k]);
            const std::vector<BNode>& sub = taskNodes[k];
            auto graft = [base](BNode node) {
                if (node.count == 0) node.left += base - 1;
                return node;
            };
            nodes[tasks[k].node] = graft(sub[0]);
            std::transform(sub.begin() + 1, sub.end(), nodes.begin() + base, graft);
        }
    });
    return true;
}

void BvhBuildAndReorder(TriangleBvh& bvh, std::span<const float> triangles, unsigned threads) {
    bvh.nodes.clear();
    bvh.triangles.clear();
    bvh.order.clear();
    if (!BvhBuild(triangles, bvh.nodes, bvh.order, threads)) return;
    bvh.triangles.resize(bvh.order.size() * 9);
    for (size_t k = 0; k < bvh.order.size(); ++k) {
        const float* src = triangles.data() + 9 * static_cast<size_t>(bvh.order[k]);
        std::copy(src, src + 9, bvh.triangles.data() + 9 * k);
    }
}

}  // namespace whbvh
