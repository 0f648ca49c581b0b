// Targets from a file grown about an origin of their own. The host's meshes hold
// single-precision positions, whose steps grow with the distance from the origin (half
// a millimetre at 8 km, half a metre at a UTM northing of 5,400 km), and a plant's
// triangles collapse once the steps pass its detail. Targets that lie far out are
// moved before they become host meshes, so that the scene's origin is their centre;
// everything downstream (growing, aging, the camera, weighing) works about it, and
// every OBJ the run writes adds the offset back in double.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace wh::app {

// Within this many metres of the origin a float's steps are at most 2^-11 m (half a
// millimetre), and plants keep every triangle: targets that lie within it along an
// axis keep that axis where it is, so that their runs stay as they always were.
inline constexpr double kKeptOriginReach = 8192.0;
// Half the widest the targets may be along an axis that moves, measured from the
// centre of their bounds: beyond it a float's steps pass a millimetre, and plants lose
// triangles to them (one in 4,000 at 16 km, one in 20 at 32 km). The whole metre the
// centre is rounded to may put one side up to half a metre past it.
inline constexpr double kMostLocalReach = 16384.0;
// The farthest a target coordinate may lie from the file's origin, metres: past any
// place on or around the Earth, a double's steps are still a ten-millionth of a metre.
inline constexpr double kMostCoordinate = 1e9;

// Where the scene's origin lies in the file's coordinates, per axis; 0 on an axis kept.
struct LocalOrigin {
  std::array<double, 3> offset{};
  bool Moved() const { return offset[0] != 0.0 || offset[1] != 0.0 || offset[2] != 0.0; }
};

// The local origin of targets whose bounds in the file's coordinates are lo..hi: an
// axis along which they reach beyond kKeptOriginReach moves to their centre, rounded
// to a whole metre so that whole-metre coordinates stay whole about it. False, with a
// refusal that names the distance and what to do, for targets beyond kMostCoordinate
// or wider than twice kMostLocalReach along an axis; `name` is the file's.
bool ChooseLocalOrigin(const std::array<double, 3>& lo, const std::array<double, 3>& hi, std::string_view name,
                       LocalOrigin& origin, std::string& error);

// "(500000, 5400000, 0)": a place in whole metres, as the report and refusals give it.
std::string PlaceText(const std::array<double, 3>& metres);

// The origin as PlaceText gives it.
std::string OriginText(const LocalOrigin& origin);

}  // namespace wh::app
