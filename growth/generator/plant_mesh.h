// The triangle soup that plant and vine generators append to.
#pragma once

#include "common/default_init_allocator.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace wh {

// Per-triangle part; also the face material id (the four slots of the plant material).
enum class PlantPart : uint8_t {
    Bark = 0,   // stem and vine tubes
    Leaf = 1,   // leaves and grass blades
    Petal = 2,  // flower petals and mushroom caps
    Glow = 3,   // petals and caps of a brush whose glow is above 0
};

inline constexpr int kPlantPartCount = 4;

// Three parallel arrays describing the same triangles in the same order. Generators
// only append. A resize leaves new elements unset, so that a mesh sized up front can be
// filled on several threads without first being zeroed on one.
struct PlantMesh {
    template <class T>
    using Array = std::vector<T, DefaultInitAllocator<T>>;

    Array<float> positions;  // 9 per triangle: three corners, scene units, winding order
    Array<float> colours;    // 3 per triangle: part colour times a shading factor
    Array<uint8_t> parts;    // 1 per triangle: PlantPart

    size_t TriangleCount() const { return parts.size(); }
};

}  // namespace wh
