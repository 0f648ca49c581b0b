// Where a paint file's items land over the run's targets. Every load counts the items
// that land off them, places a file that says no centre where it alone fits, and
// refuses items that would land where the run's single precision cannot hold them.
#pragma once

#include "apps/origin/local_origin.h"
#include "apps/origin/paint_origin.h"
#include "apps/origin/target_distance.h"
#include "plants/paint/painted_item.h"

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace wh::app {

// An item stands on the targets when each of its anchors (a plant's root, every point
// of a vine) lies within this many metres of a target triangle, as a brush's spread
// puts a plant beside the stroke that painted it ...
inline constexpr double kOnTargetMetres = 1.0;
// ... or on the paint's ground plane within this many metres of the targets' bounds in
// plan, where painting past the surfaces puts it.
inline constexpr double kGroundReachMetres = 20.0;

// The targets as painted items are placed over them, in scene units.
class PaintTargets {
public:
  PaintTargets(std::span<const float> triangles, float unitsPerMetre);

  // Whether p stands on the targets, the ground plane at groundHeight.
  bool Hold(const std::array<double, 3>& p, double groundHeight) const;

private:
  TargetDistance distance_;
  double unitsPerMetre_;
};

// The items that land off the targets when every position they hold, and the ground
// plane's height, move by `shift` (scene units).
std::size_t CountOffTargets(const std::vector<PaintedItem>& items, double groundHeight,
                            const std::array<double, 3>& shift, const PaintTargets& targets);

// Where a paint file's items land in a run about `run`.
struct PaintPlacement {
  std::array<double, 3> shift{};  // scene units, added to every position the file holds
  std::size_t off = 0;            // items off the targets there
  // A file that says no centre is read about (0, 0, 0), or about the run's centre
  // where that alone puts every item on the targets.
  bool aboutRunCentre = false;
  std::size_t offAboutFileOrigin = 0;             // items off the targets about (0, 0, 0)
  std::optional<std::size_t> offAboutRunCentre;  // and about the run's centre, where it was tried
};

// Where the items land: about the centre the file says; for a file that says none,
// about (0, 0, 0), unless that puts items off the targets and the run's centre, where
// it has moved, puts every one on them.
PaintPlacement PlacePaint(const std::vector<PaintedItem>& items, double groundHeight, const PaintOrigin& file,
                          const LocalOrigin& run, float unitsPerMetre, const PaintTargets& targets);

// False, with a refusal that says how many items would lie farther than
// kMostLocalReach from the run's centre along an axis, where the farthest would lie
// and what to do, when any would.
bool CheckPaintReach(const std::vector<PaintedItem>& items, const PaintPlacement& placed, const PaintOrigin& file,
                     const LocalOrigin& run, float unitsPerMetre, std::string& error);

// What the report says of where `items` loaded items landed: how many lie off the
// targets and what to do, or where a file that says no centre was read about the
// run's centre; empty when every item stands on the targets as the file says.
std::string PlacementNote(std::size_t items, const PaintPlacement& placed, const PaintOrigin& file,
                          const LocalOrigin& run, float unitsPerMetre);

}  // namespace wh::app
