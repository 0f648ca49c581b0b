// What the city generator's 1-based material ids mean to the aging steps.
#pragma once

#include <cstdint>

namespace wh {

// Glass for weathering and materials.
constexpr bool IsGlassId(int32_t id) { return id == 13 || id == 14 || id == 32; }

// Glass that forms window panes (32 is glass too, but never a pane).
constexpr bool IsPaneGlassId(int32_t id) { return id == 13 || id == 14; }

constexpr bool IsMasonryId(int32_t id) {
    return id == 1 || id == 2 || id == 8 || id == 9 || id == 12 || id == 40 || id == 42 || (id >= 69 && id <= 137);
}

// Surfaces that grow salt (efflorescence).
constexpr bool IsSaltSurfaceId(int32_t id) {
    return id == 3 || id == 4 || id == 16 || id == 18 || (id >= 28 && id <= 30) || (id >= 44 && id <= 60) || id == 62;
}

// Faces that belong to buildings.
constexpr bool IsBuildingId(int32_t id) {
    return id == 4 || id == 5 || id == 13 || id == 14 || (id >= 16 && id <= 24) || (id >= 28 && id <= 30) ||
           (id >= 42 && id <= 68);
}

}  // namespace wh
