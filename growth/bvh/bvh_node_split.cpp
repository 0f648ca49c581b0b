#include "growth/bvh/bvh_node_split.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace whbvh::build {
namespace {

// Bin of a centre coordinate; NaN and out-of-range values clamp into 0..15.
inline int BinOf(float c, float lo, float extent) {
    const float f = (c - lo) * static_cast<float>(kBins) / extent;
    if (!(f >= 0.0f)) return 0;
    return f < static_cast<float>(kBins - 1) ? static_cast<int>(f) : kBins - 1;
}

inline void AddToBin(BinScan& s, const Prim& prim, uint8_t* bins, size_t slot, int bin) {
    const PrimLanes l(prim);
    bins[slot] = static_cast<uint8_t>(bin);
    ++s.count[bin];
    s.box[bin].Grow(l.lo, l.hi);
    s.centres[bin].Grow(l.centre, l.centre);
}

// Slots that follow each other often fall in one bin, and each update of a bin waits
// for the one before: from this many slots on, every other slot goes to a second set of
// bins, merged at the end (unions and counts do not depend on the order).
constexpr size_t kTwoSetsFrom = 64;

// Surface area of a box, 0 when it is empty: as Box::Area computes it.
inline float Area(const WideBox& b) {
    alignas(16) float d[4];
    _mm_store_ps(d, _mm_sub_ps(b.max, b.min));
    if (d[0] < 0.0f || d[1] < 0.0f || d[2] < 0.0f) return 0.0f;
    return 2.0f * (d[0] * d[1] + d[1] * d[2] + d[2] * d[0]);
}

Box UnionOf(const WideBox* boxes, int from, int to) {
    WideBox b;
    for (int i = from; i < to; ++i) b.Grow(boxes[i]);
    return b.ToBox();
}

}  // namespace

void BinScan::Add(const Prim* p, uint8_t* bins, size_t begin, size_t end, const BinAxis& a) {
    if (end - begin < kTwoSetsFrom) {
        AddRun(p, bins, begin, end, a, *this, *this);
        return;
    }
    BinScan odd;
    AddRun(p, bins, begin, end, a, *this, odd);
    Merge(odd);
}

void BinScan::AddRun(const Prim* p, uint8_t* bins, size_t begin, size_t end, const BinAxis& a, BinScan& even,
                     BinScan& odd) {
    size_t k = begin;
    // Four bins at a time: the same operations as BinOf, lane by lane.
    const __m128 vLo = _mm_set1_ps(a.lo), vBins = _mm_set1_ps(static_cast<float>(kBins));
    const __m128 vExtent = _mm_set1_ps(a.extent), vLast = _mm_set1_ps(static_cast<float>(kBins - 1));
    const int axis = a.axis;
    for (; k + 4 <= end; k += 4) {
        const __m128 c =
            _mm_set_ps(p[k + 3].Centre(axis), p[k + 2].Centre(axis), p[k + 1].Centre(axis), p[k].Centre(axis));
        __m128 f = _mm_div_ps(_mm_mul_ps(_mm_sub_ps(c, vLo), vBins), vExtent);
        f = _mm_min_ps(_mm_max_ps(f, _mm_setzero_ps()), vLast);  // NaN and below 0 give 0
        alignas(16) int32_t b[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(b), _mm_cvttps_epi32(f));
        AddToBin(even, p[k], bins, k, b[0]);
        AddToBin(odd, p[k + 1], bins, k + 1, b[1]);
        AddToBin(even, p[k + 2], bins, k + 2, b[2]);
        AddToBin(odd, p[k + 3], bins, k + 3, b[3]);
    }
    for (; k < end; ++k) AddToBin(even, p[k], bins, k, BinOf(p[k].Centre(axis), a.lo, a.extent));
}

int32_t HalvingLevels(int32_t count) {
    int32_t levels = 1;
    for (; count >= kLeafBelow; count -= count / 2) ++levels;
    return levels;
}

Choice ChooseBeforeBins(const Item& item) {
    Choice c;
    if (item.count < kLeafBelow) return c;
    const wh::Vec3 extent = item.centres.max - item.centres.min;
    int axis = 0;
    if (extent.y > extent.x) axis = 1;
    if (extent.z > extent[axis]) axis = 2;
    c.axis = {axis, item.centres.min[axis], extent[axis]};
    c.kind = extent[axis] > kFlatExtent ? Choice::kBinned : Choice::kMiddle;
    return c;
}

void ChooseFromBins(const Item& item, const BinScan& bins, Choice& choice) {
    // Right-hand sweep first so the left sweep can cost each split as it goes.
    float rightArea[kBins];
    int32_t rightCount[kBins];
    WideBox acc;
    int32_t accCount = 0;
    for (int b = kBins - 1; b > 0; --b) {
        acc.Grow(bins.box[b]);
        accCount += bins.count[b];
        rightArea[b] = Area(acc);
        rightCount[b] = accCount;
    }
    int bestSplit = -1;
    float bestCost = 0.0f;
    acc = WideBox{};
    accCount = 0;
    for (int s = 0; s < kBins - 1; ++s) {
        acc.Grow(bins.box[s]);
        accCount += bins.count[s];
        if (accCount == 0 || rightCount[s + 1] == 0) continue;
        const float cost =
            static_cast<float>(accCount) * Area(acc) + static_cast<float>(rightCount[s + 1]) * rightArea[s + 1];
        if (bestSplit < 0 || cost < bestCost) {
            bestSplit = s;
            bestCost = cost;
        }
    }

    if (bestSplit < 0) {
        if (item.count < kSahLeafBelow) {
            choice.kind = Choice::kLeaf;
            return;
        }
        bestSplit = kForcedSplitBin;
    } else if (item.count < kSahLeafBelow && static_cast<float>(item.count) * item.box.Area() <= bestCost) {
        choice.kind = Choice::kLeaf;
        return;
    }
    choice.bin = bestSplit;
    choice.left = bins.CountTo(bestSplit);
    // Every slot on one side: the partition would move nothing.
    if (choice.left == 0 || choice.left == item.count) {
        choice.kind = Choice::kMiddle;
        return;
    }
    // Halves never pass the bound once the node itself is within it; an uneven split
    // near the bottom of a very deep tree might.
    const int32_t below = kMaxBvhDepth - item.depth;
    if (HalvingLevels(choice.left) > below || HalvingLevels(item.count - choice.left) > below)
        choice.kind = Choice::kMedian;
}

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

void SortByCentre(Prim* prims, int32_t count, int axis) {
    // A NaN centre sorts first, as it bins first.
    auto key = [axis](const Prim& p) {
        const float c = p.Centre(axis);
        return c == c ? c : -std::numeric_limits<float>::infinity();
    };
    std::sort(prims, prims + count, [&key](const Prim& a, const Prim& b) {
        const float ka = key(a), kb = key(b);
        return ka < kb || (ka == kb && a.index < b.index);
    });
}

void MakeChildren(const Item& item, const Choice& choice, const BinScan* bins, Item& left, Item& right) {
    const int32_t mid = choice.kind == Choice::kBinned ? choice.left : item.count / 2;
    left = Item{};
    right = Item{};
    left.first = item.first;
    left.count = mid;
    right.first = item.first + mid;
    right.count = item.count - mid;
    left.depth = right.depth = item.depth + 1;
    if (choice.kind == Choice::kBinned) {
        // The sides are exactly the bins on either side of the split.
        left.known = right.known = true;
        left.box = UnionOf(bins->box, 0, choice.bin + 1);
        left.centres = UnionOf(bins->centres, 0, choice.bin + 1);
        right.box = UnionOf(bins->box, choice.bin + 1, kBins);
        right.centres = UnionOf(bins->centres, choice.bin + 1, kBins);
    }
}

bool SplitNodeSerial(Prim* prims, uint8_t* bins, Item& item, Item& left, Item& right) {
    Prim* p = prims + item.first;
    const auto count = static_cast<size_t>(item.count);
    if (!item.known) {
        SlotScan scan;
        scan.Add(p, 0, count);
        item.box = scan.box.ToBox();
        item.centres = scan.centres.ToBox();
        item.known = true;
    }
    Choice choice = ChooseBeforeBins(item);
    if (choice.kind == Choice::kLeaf) return false;
    BinScan scan;
    if (choice.kind == Choice::kBinned) {
        uint8_t* slotBins = bins + item.first;
        scan.Add(p, slotBins, 0, count, choice.axis);
        ChooseFromBins(item, scan, choice);
        if (choice.kind == Choice::kLeaf) return false;
        if (choice.kind == Choice::kBinned) PartitionSerial(p, slotBins, item.count, choice.bin);
    }
    if (choice.kind == Choice::kMedian) SortByCentre(p, item.count, choice.axis.axis);
    MakeChildren(item, choice, &scan, left, right);
    return true;
}

void StoreBox(BNode& node, const Box& b) {
    node.min[0] = b.min.x;
    node.min[1] = b.min.y;
    node.min[2] = b.min.z;
    node.max[0] = b.max.x;
    node.max[1] = b.max.y;
    node.max[2] = b.max.z;
}

}  // namespace whbvh::build
