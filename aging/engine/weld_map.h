// Welding of points that quantise to the same cell of a grid, shared by the vertex
// sampler, the pane finder and the building finder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace wh {

// A position in whole cells. Coordinates saturate at the 64-bit range; NaN reads as
// the lowest value.
struct QuantisedPoint {
    int64_t x = 0, y = 0, z = 0;
    friend bool operator==(const QuantisedPoint&, const QuantisedPoint&) = default;
};

// v / cell rounded to the nearest integer, halves away from zero.
int64_t QuantiseCoordinate(float v, float cell);
QuantisedPoint QuantisePoint(const float* position, float cell);

// X * 73856093 XOR Y * 19349663 XOR Z * 83492791 over unsigned 64 bits. Distinct
// points can share a key: the map hashes by it but compares whole points.
constexpr uint64_t WeldKey(const QuantisedPoint& q) {
    return (static_cast<uint64_t>(q.x) * 73856093u) ^ (static_cast<uint64_t>(q.y) * 19349663u) ^
           (static_cast<uint64_t>(q.z) * 83492791u);
}

// Welded ids of points, 0, 1, 2 ... in order of first appearance.
class WeldMap {
public:
    // cell: the grid's cell size, scene units; expectedPoints only sizes the table.
    explicit WeldMap(float cell, size_t expectedPoints = 0);

    // The id of the point's cell: the one recorded for it, or the next new id.
    int32_t WeldedIndex(const float* position) { return IdOf(QuantisePoint(position, cell_)); }
    // IdOf serves any integer triple (the pane finder numbers edges by it).
    int32_t IdOf(const QuantisedPoint& q);

    // Ids handed out so far.
    int32_t Count() const { return static_cast<int32_t>(points_.size()); }
    float Cell() const { return cell_; }

private:
    // Slots hold an id and a few bits of its point's hash; the points themselves lie in
    // id order, so the table stays small and mostly in cache.
    struct Slot {
        int32_t id = -1;  // -1: empty
        uint32_t tag = 0;
    };
    static uint64_t Mixed(const QuantisedPoint& q) { return WeldKey(q) * 0x9E3779B97F4A7C15ull; }
    void Grow();

    float cell_;
    unsigned shift_ = 0;
    std::vector<Slot> slots_;
    std::vector<QuantisedPoint> points_;
};

}  // namespace wh
