// The builder's per-node step, shared by its parallel upper levels and its one-thread
// subtrees: a node's slots, their bins, the choice of split and the partition.
//
// Per-triangle bounds (with the input index) travel with their slots, so every pass
// over a node's slots reads memory front to back; the children's boxes come from the
// parent's bins, so a node needs no pass of its own to find its box.
#pragma once

#include "common/vec_math.h"
#include "growth/bvh/bnode.h"

#include <cstdint>
#include <type_traits>

#include <emmintrin.h>

namespace whbvh::build {

inline constexpr int kBins = 16;
inline constexpr int32_t kLeafBelow = 5;        // fewer triangles always make a leaf
inline constexpr int32_t kSahLeafBelow = 17;    // below this a leaf may be cheaper than a split
inline constexpr int32_t kForcedSplitBin = 7;   // split bin when no binned split is valid
inline constexpr float kFlatExtent = 1e-12f;
inline constexpr float kBig = 1e30f;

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

// A node's slot range and its depth (the root is level 1), with its box and centre box
// when they are already known.
struct Item {
    int32_t first = 0, count = 0;
    int32_t depth = 1;
    bool known = false;
    Box box, centres;
};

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

// Node box and centre box of a run of slots. Unions do not depend on the order of the
// slots, so runs scanned on any number of threads merge to the same boxes.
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

// Where a node's centres are binned: the axis of the largest centre extent, its low
// end and its extent.
struct BinAxis {
    int axis = 0;
    float lo = 0.0f, extent = 0.0f;
};

// Bin counts, bin boxes and bin centre boxes of a run of slots; each slot's bin is
// also written to bins[slot] for the partition.
struct BinScan {
    WideBox box[kBins], centres[kBins];
    int32_t count[kBins] = {};

    void Add(const Prim* p, uint8_t* bins, size_t begin, size_t end, const BinAxis& a);
    void Merge(const BinScan& o) {
        for (int i = 0; i < kBins; ++i) {
            box[i].Grow(o.box[i]);
            centres[i].Grow(o.centres[i]);
            count[i] += o.count[i];
        }
    }
    // Slots in bins 0 .. last.
    int32_t CountTo(int last) const {
        int32_t c = 0;
        for (int i = 0; i <= last; ++i) c += count[i];
        return c;
    }

private:
    static void AddRun(const Prim* p, uint8_t* bins, size_t begin, size_t end, const BinAxis& a, BinScan& even,
                       BinScan& odd);
};

// What a node becomes.
struct Choice {
    enum Kind {
        kLeaf,
        kMiddle,  // halves at count / 2 without moving a slot
        kBinned,  // slots in bins 0 .. bin to the front, the rest behind them
        kMedian,  // slots sorted along `axis`, halved at count / 2 (a depth-bounded node)
    } kind = kLeaf;
    int bin = -1;
    int32_t left = 0;  // kBinned: the slots that go to the front
    BinAxis axis;
};

// Levels that a subtree of `count` triangles needs at most when every node splits in
// halves: a node below kLeafBelow is one level.
int32_t HalvingLevels(int32_t count);

// The first steps of the choice, before any bin: a leaf below kLeafBelow, a middle split
// when the centres are flat, else binning along the axis set in the choice (kind kBinned,
// bin -1).
Choice ChooseBeforeBins(const Item& item);

// The rest, from the node's bins: the cheapest binned split by surface area, a leaf
// where that is cheaper for few triangles, the forced split when no binned split is
// valid, and a middle split where the bins leave a side empty. A binned split that
// would take either side deeper than kMaxBvhDepth becomes a median split.
void ChooseFromBins(const Item& item, const BinScan& bins, Choice& choice);

// The in-place partition that puts slots whose bin is at most `split` to the front: the
// k-th right-side slot from the front swaps with the k-th left-side slot from the back.
// Returns the number of left-side slots. bins[k] is the bin of the slot that was at k
// before the partition; every position is read before it is swapped.
int32_t PartitionSerial(Prim* prims, const uint8_t* bins, int32_t count, int split);

// Sorts a node's slots by centre along the axis (ties by input index) for a median split.
void SortByCentre(Prim* prims, int32_t count, int axis);

// The two children of a split node: a binned split knows their boxes from its bins.
void MakeChildren(const Item& item, const Choice& choice, const BinScan* bins, Item& left, Item& right);

// One node on one thread, from its slots: finds its box (when not known) and its
// choice, and partitions its slots. Returns false for a leaf.
bool SplitNodeSerial(Prim* prims, uint8_t* bins, Item& item, Item& left, Item& right);

void StoreBox(BNode& node, const Box& b);

}  // namespace whbvh::build
