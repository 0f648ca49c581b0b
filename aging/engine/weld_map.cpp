/*
 * Maps points to dense ids by their grid cell. Each coordinate is rounded to whole cells in double
 * and saturated. IdOf probes a power-of-two table of id-and-tag slots linearly, starting from the
 * top bits of the mixed key, and appends unseen points. The table grows once it is more than half
 * full.
 */
#include "aging/engine/weld_map.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace wh {

int64_t QuantiseCoordinate(float v, float cell) {
    const double q = std::round(static_cast<double>(v) / static_cast<double>(cell));
    // 2^63 is the first double beyond the int64 range.
    if (q >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
    // Also catches NaN, since every comparison with it is false.
    if (!(q > -9223372036854775808.0)) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(q);
}

QuantisedPoint QuantisePoint(const float* position, float cell) {
    return {QuantiseCoordinate(position[0], cell), QuantiseCoordinate(position[1], cell),
            QuantiseCoordinate(position[2], cell)};
}

WeldMap::WeldMap(float cell, size_t expectedPoints) : cell_(cell) {
    // Open addressing, at most half full.
    const size_t size = std::bit_ceil(std::max<size_t>(16, expectedPoints * 2));
    // The top log2(size) bits index the table: 100 expected points give 256 slots and shift 56.
    shift_ = 64u - static_cast<unsigned>(std::countr_zero(size));
    slots_.resize(size);
    points_.reserve(expectedPoints);
}

int32_t WeldMap::IdOf(const QuantisedPoint& q) {
    const uint64_t h = Mixed(q);
    const auto tag = static_cast<uint32_t>(h);
    const size_t mask = slots_.size() - 1;
    // The loop ends because the table is never more than half full, so an empty slot is always
    // found.
    for (size_t s = static_cast<size_t>(h >> shift_);; s = (s + 1) & mask) {
        Slot& slot = slots_[s];
        if (slot.id < 0) {
            const auto id = static_cast<int32_t>(points_.size());
            slot = {id, tag};
            points_.push_back(q);
            if (points_.size() * 2 > slots_.size()) Grow();
            return id;
        }
        if (slot.tag == tag && points_[slot.id] == q) return slot.id;
    }
}

void WeldMap::Grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    --shift_;
    const size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.id < 0) continue;
        // The hash is recomputed from the point, since slots keep only its low bits and not the
        // index bits.
        size_t s = static_cast<size_t>(Mixed(points_[slot.id]) >> shift_);
        while (slots_[s].id >= 0) s = (s + 1) & mask;
        slots_[s] = slot;
    }
}

}  // namespace wh
