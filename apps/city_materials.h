// City material ids as target triangles carry them (the city generator's material id
// + 1; 0 for any other mesh): the ones the generated block uses and the water id,
// whose samples are dropped before measuring.
#pragma once

#include <cstdint>

namespace wh::app {

inline constexpr uint32_t kCityRoad = 1;      // hard ground
inline constexpr uint32_t kCityPavement = 2;  // paving
inline constexpr uint32_t kCityMasonry = 4;   // walls
inline constexpr uint32_t kCityRoof = 5;      // flat roofs
inline constexpr uint32_t kCityGlass = 13;    // nothing grows on it
inline constexpr uint32_t kCityShopGlass = 14;  // pane glass of shop fronts
inline constexpr uint32_t kCityLawn = 39;     // lawns and parks
inline constexpr uint32_t kCityWater = 41;

}  // namespace wh::app
