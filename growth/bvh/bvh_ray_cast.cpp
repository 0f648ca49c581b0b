// CPU nearest-hit ray cast over a TriangleBvh.
#include "growth/bvh/triangle_bvh.h"

#include <cmath>

namespace whbvh {
namespace {

// Direction components this small or smaller get a finite inverse of 1e20, so the slab test never
// divides by zero.
constexpr float kTinyDirection = 1e-20f;
constexpr float kDetEps = 1e-20f;
constexpr float kMinHitT = 1e-6f;
// The starting far limit; t is still this value when nothing is hit.
constexpr float kNoHit = 1e30f;

inline float SafeInverse(float d) { return 1.0f / (std::fabs(d) <= kTinyDirection ? kTinyDirection : d); }

// Traversal stack owned by one cast: a fixed buffer covers every sane tree depth, a
// heap array takes over for degenerate ones.
class NodeStack {
public:
    bool Empty() const { return size_ == 0; }
    void Push(int32_t node) {
        if (size_ < kInline) {
            inline_[size_++] = node;
            return;
        }
        // Spill grows 0, 128, 384 and so on, and only when the next index past the inline buffer
        // does not fit. Example: the 129th push finds size 0 < 1 and resizes to 128.
        if (spill_.size() < size_ - kInline + 1) spill_.resize(spill_.size() * 2 + kInline);
        spill_[size_++ - kInline] = node;
    }
    int32_t Pop() {
        --size_;
        // Callers pop only after Empty() is false.
        return size_ < kInline ? inline_[size_] : spill_[size_ - kInline];
    }

private:
    static constexpr size_t kInline = 128;
    int32_t inline_[kInline];
    size_t size_ = 0;
    std::vector<int32_t> spill_;
};

}  // namespace

namespace {

// The binary tree walked depth first, the right child first: the first triangle met at
// the nearest distance wins.
int32_t BinaryNearest(const TriangleBvh& bvh, const wh::Vec3& origin, const wh::Vec3& dir, const wh::Vec3& inv,
                      float& t) {
    const auto nodeCount = static_cast<int32_t>(bvh.nodes.size());
    const float* tri = bvh.triangles.data();
    t = kNoHit;
    int32_t nearest = -1;
    NodeStack stack;
    stack.Push(0);
    while (!stack.Empty()) {
        const int32_t index = stack.Pop();
        // A child index outside the node array is skipped rather than read.
        if (index < 0 || index >= nodeCount) continue;
        const BNode& node = bvh.nodes[index];
        float entry;
        // The box is clipped to the nearest hit so far, so farther subtrees are skipped.
        if (!BvhRayBox(node, origin, inv, 0.0f, t, entry)) continue;
        // A count of zero marks an inner node; its two children are stored side by side at left
        // and left + 1.
        if (node.count == 0) {
            stack.Push(node.left);
            stack.Push(node.left + 1);  // the right child is visited first
            continue;
        }
        const int32_t end = node.left + node.count;
        for (int32_t slot = node.left; slot < end; ++slot) {
            // Nine floats per slot: the three vertices, in slot order.
            const float* p = tri + 9 * static_cast<size_t>(slot);
            const wh::Vec3 a{p[0], p[1], p[2]};
            const wh::Vec3 e1 = wh::Vec3{p[3], p[4], p[5]} - a;
            const wh::Vec3 e2 = wh::Vec3{p[6], p[7], p[8]} - a;
            float tt, u, v;
            if (BvhRayTriangle(origin, dir, a, e1, e2, kDetEps, kMinHitT, t, tt, u, v)) {
                t = tt;
                nearest = slot;
            }
        }
    }
    return nearest;
}

}  // namespace

bool BvhRayCast(const TriangleBvh& bvh, const wh::Vec3& origin, const wh::Vec3& dir, float& t, wh::Vec3& normal,
                int32_t& triangle) {
    if (bvh.Empty()) return false;
    const wh::Vec3 inv{SafeInverse(dir.x), SafeInverse(dir.y), SafeInverse(dir.z)};
    wh::Vec3 e1, e2;
    // Without a wide tree the binary nodes are walked; otherwise the wide tree answers, with its
    // edges stored per lane.
    if (bvh.wide.nodes.empty()) {
        const int32_t nearest = BinaryNearest(bvh, origin, dir, inv, t);
        if (nearest < 0) return false;
        const float* p = bvh.triangles.data() + 9 * static_cast<size_t>(nearest);
        const wh::Vec3 a{p[0], p[1], p[2]};
        e1 = wh::Vec3{p[3], p[4], p[5]} - a;
        e2 = wh::Vec3{p[6], p[7], p[8]} - a;
        // order maps a slot back to the input triangle index.
        triangle = bvh.order[nearest];
    } else {
        const WideHit hit = WideBvhNearest(bvh.wide, origin, dir, inv, t);
        if (hit.block < 0) return false;
        const TriangleBlock& b = bvh.wide.blocks[static_cast<size_t>(hit.block)];
        e1 = {b.e1x[hit.lane], b.e1y[hit.lane], b.e1z[hit.lane]};
        e2 = {b.e2x[hit.lane], b.e2y[hit.lane], b.e2z[hit.lane]};
        triangle = b.triangle[hit.lane];
    }
    // The normal comes from the edge cross product, is left unnormalised when degenerate, and is
    // flipped to face against the ray.
    wh::Vec3 n = wh::Cross(e1, e2);
    const float len = wh::Length(n);
    if (len > 0.0f) n /= len;
    if (wh::Dot(n, dir) > 0.0f) n = -n;
    normal = n;
    return true;
}

}  // namespace whbvh
