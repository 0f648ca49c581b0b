#include "apps/origin/local_origin.h"

#include "common/count_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace wh::app {
namespace {

// A distance in full, as the file gives it (no exponent, every digit), grouped as
// every figure of a message is.
std::string FullMetres(double metres) {
  char buf[400];
  return wh::Grouped({buf, std::to_chars(buf, buf + sizeof buf, metres, std::chars_format::fixed).ptr});
}

}  // namespace

bool ChooseLocalOrigin(const std::array<double, 3>& lo, const std::array<double, 3>& hi, std::string_view name,
                       LocalOrigin& origin, std::string& error) {
  origin = LocalOrigin{};
  double farthest = 0.0, reach = 0.0;
  for (int k = 0; k < 3; ++k) farthest = std::max({farthest, std::abs(lo[k]), std::abs(hi[k])});
  if (!(farthest <= kMostCoordinate)) {
    error = std::string(name) + ": a target lies " + FullMetres(farthest) +
            " m from the origin along an axis, beyond the " + FullMetres(kMostCoordinate) +
            " m within which anything on or around the Earth lies: give the targets in metres";
    return false;
  }
  for (int k = 0; k < 3; ++k) {
    const double kept = std::max(std::abs(lo[k]), std::abs(hi[k]));
    if (kept <= kKeptOriginReach) {
      reach = std::max(reach, kept);
      continue;
    }
    // Whole metres: a coordinate of whole metres stays exact about it, and comes back
    // exactly when the offset is added back.
    origin.offset[k] = std::round(0.5 * lo[k] + 0.5 * hi[k]) + 0.0;  // + 0.0: no -0
    // Half the width, from the centre itself: the whole metre it is rounded to lies up
    // to half a metre to one side, and targets as wide as the refusal names must pass
    // on either side of it.
    reach = std::max(reach, 0.5 * (hi[k] - lo[k]));
  }
  if (reach > kMostLocalReach) {
    error = std::string(name) + ": the targets reach " + FullMetres(std::ceil(reach)) + " m from their centre" +
            (origin.Moved() ? " " + OriginText(origin) : std::string()) + ": beyond " + FullMetres(kMostLocalReach) +
            " m of it a float's steps pass a millimetre, and plants lose their triangles to them; give the targets "
            "in parts at most " + FullMetres(2.0 * kMostLocalReach) + " m across";
    origin = LocalOrigin{};
    return false;
  }
  return true;
}

std::string PlaceText(const std::array<double, 3>& metres) {
  char buf[96];
  // + 0.0: no "-0" for a place that rounds to zero from below.
  std::snprintf(buf, sizeof buf, "(%.0f, %.0f, %.0f)", std::round(metres[0]) + 0.0, std::round(metres[1]) + 0.0,
                std::round(metres[2]) + 0.0);
  return buf;
}

std::string OriginText(const LocalOrigin& origin) { return PlaceText(origin.offset); }

}  // namespace wh::app
