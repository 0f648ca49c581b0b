// The nearest-hit walk of the 8-wide host tree.
#include "growth/bvh/wide_bvh.h"

#include <algorithm>
#include <bit>

#include <immintrin.h>

namespace whbvh {
namespace {

constexpr float kNoHit = 1e30f;
constexpr float kMinHitT = 1e-6f;
constexpr float kDetEps = 1e-20f;
// A box is skipped when its entry lies beyond the nearest hit so far by more than this
// share: the slab distance and the triangle's own distance round differently, and a
// triangle on its box's face must not be lost to the difference.
constexpr float kEntrySlack = 1.0f + 1.0f / 4096.0f;

// One cast's ray, lane-broadcast (and as it came, for the eight-lane box test).
struct Ray {
    __m128 ox, oy, oz, ix, iy, iz, dx, dy, dz;
    wh::Vec3 origin, inverse;
    bool negX, negY, negZ;  // which face of a box is near along each axis

    Ray(const wh::Vec3& o, const wh::Vec3& d, const wh::Vec3& inv)
        : ox(_mm_set1_ps(o.x)), oy(_mm_set1_ps(o.y)), oz(_mm_set1_ps(o.z)),
          ix(_mm_set1_ps(inv.x)), iy(_mm_set1_ps(inv.y)), iz(_mm_set1_ps(inv.z)),
          dx(_mm_set1_ps(d.x)), dy(_mm_set1_ps(d.y)), dz(_mm_set1_ps(d.z)), origin(o), inverse(inv),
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
    __attribute__((noinline)) void Grow() {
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

// The entered children of `n` (bit i of `mask` for lane i, at distance dist[i]),
// farthest first; returns how many.
inline int SortedHits(const WideNode& n, int mask, const float* dist, Entry* hits) {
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

// The children of `n` whose boxes the ray enters before `tMax`, farthest first;
// returns how many.
int HitChildren(const Ray& r, const WideNode& n, float tMax, Entry* hits) {
    const __m128 limit = _mm_set1_ps(tMax);
    alignas(16) float dist[kWideChildren];
    // Children fill the lanes from the first, so a node of four or fewer skips the rest.
    int mask = EnteredBoxes(r, n, 0, limit, dist);
    if (n.child[4] >= 0) mask |= EnteredBoxes(r, n, 4, limit, dist);
    return SortedHits(n, mask, dist, hits);
}

// The same on all eight lanes at once, where the processor has AVX2: the same
// operations on each lane, so the same boxes and distances.
__attribute__((target("avx2"))) int HitChildrenAvx2(const Ray& r, const WideNode& n, float tMax, Entry* hits) {
    const __m256 ox = _mm256_set1_ps(r.origin.x), oy = _mm256_set1_ps(r.origin.y), oz = _mm256_set1_ps(r.origin.z);
    const __m256 ix = _mm256_set1_ps(r.inverse.x), iy = _mm256_set1_ps(r.inverse.y), iz = _mm256_set1_ps(r.inverse.z);
    const __m256 nearX = _mm256_mul_ps(_mm256_sub_ps(_mm256_load_ps(r.negX ? n.maxX : n.minX), ox), ix);
    const __m256 farX = _mm256_mul_ps(_mm256_sub_ps(_mm256_load_ps(r.negX ? n.minX : n.maxX), ox), ix);
    const __m256 nearY = _mm256_mul_ps(_mm256_sub_ps(_mm256_load_ps(r.negY ? n.maxY : n.minY), oy), iy);
    const __m256 farY = _mm256_mul_ps(_mm256_sub_ps(_mm256_load_ps(r.negY ? n.minY : n.maxY), oy), iy);
    const __m256 nearZ = _mm256_mul_ps(_mm256_sub_ps(_mm256_load_ps(r.negZ ? n.maxZ : n.minZ), oz), iz);
    const __m256 farZ = _mm256_mul_ps(_mm256_sub_ps(_mm256_load_ps(r.negZ ? n.minZ : n.maxZ), oz), iz);
    const __m256 tNear = _mm256_max_ps(_mm256_max_ps(nearX, _mm256_setzero_ps()), _mm256_max_ps(nearY, nearZ));
    const __m256 tFar = _mm256_min_ps(_mm256_min_ps(farX, _mm256_set1_ps(tMax)), _mm256_min_ps(farY, farZ));
    alignas(32) float dist[kWideChildren];
    _mm256_store_ps(dist, tNear);
    const int mask = _mm256_movemask_ps(_mm256_cmp_ps(tNear, tFar, _CMP_LE_OQ));
    return SortedHits(n, mask, dist, hits);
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

template <bool kAvx2>
WideHit Nearest8(const WideBvh& wide, const Ray& ray, float& t) {
    CastStack stack;
    Nearest nearest;
    Entry e{0, 0, 0.0f};
    for (;;) {
        if (e.blocks == 0) {
            Entry hits[kWideChildren];
            const WideNode& node = wide.nodes[static_cast<size_t>(e.ref)];
            const int count = kAvx2 ? HitChildrenAvx2(ray, node, t * kEntrySlack, hits)
                                    : HitChildren(ray, node, t * kEntrySlack, hits);
            if (count > 0) {
                // All but the nearest go on the stack (and into the cache); the nearest
                // is walked next.
                for (int k = 0; k + 1 < count; ++k) {
                    Prefetch(wide, hits[k]);
                    stack.Push(hits[k]);
                }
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

// Each walk compiled whole, its box and triangle tests inlined: the AVX2 one for
// processors that have it.
__attribute__((target("avx2"), flatten)) WideHit NearestAvx2(const WideBvh& wide, const Ray& ray, float& t) {
    return Nearest8<true>(wide, ray, t);
}
__attribute__((flatten)) WideHit NearestSse2(const WideBvh& wide, const Ray& ray, float& t) {
    return Nearest8<false>(wide, ray, t);
}

const bool kHasAvx2 = __builtin_cpu_supports("avx2");

}  // namespace

WideHit WideBvhNearest(const WideBvh& wide, const wh::Vec3& origin, const wh::Vec3& dir, const wh::Vec3& inv,
                       float& t) {
    t = kNoHit;
    if (wide.nodes.empty()) return {};
    const Ray ray(origin, dir, inv);
    return kHasAvx2 ? NearestAvx2(wide, ray, t) : NearestSse2(wide, ray, t);
}

}  // namespace whbvh
