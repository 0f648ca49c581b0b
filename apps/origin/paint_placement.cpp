/*
 * Decides where a paint file's items land over the run's targets, counts those that land off them,
 * and words the refusal or note that follows. PaintTargets pairs a TargetDistance at the on-target
 * reach with a test against the ground plane. CountOffTargets runs that test over the items in
 * parallel chunks, for a given shift. PlacePaint counts once about the file's stated centre and,
 * for a file that says none, once more about the run's centre. CheckPaintReach and PlacementNote
 * then take the PaintPlacement it returns.
 */
#include "apps/origin/paint_placement.h"

#include "common/count_text.h"
#include "common/fork_join.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdio>

namespace wh::app {
namespace {

using D3 = std::array<double, 3>;

// Items a worker takes at a time: a vine may hold many points, a plant one.
constexpr std::size_t kItemsAChunk = 256;

// Calls f with each anchor of the item until it answers false; whether none did.
template <class F>
bool EveryAnchor(const PaintedItem& item, F&& f) {
  // A plant, or a stroke with no points, is judged by its one position; a vine by every point, and
  // all_of stops at the first that answers false.
  if (!item.isStroke || item.points.empty()) return f(item.position);
  return std::all_of(item.points.begin(), item.points.end(),
                     [&f](const wh::StrokePoint& p) { return f(p.position); });
}

// Summed in double, so a large shift is not rounded to float's steps before the test.
D3 Landed(const float* p, const D3& shift) { return {p[0] + shift[0], p[1] + shift[1], p[2] + shift[2]}; }

std::string OfThem(std::size_t n) { return wh::Count(n) + (n == 1 ? " of them lies" : " of them lie"); }

}  // namespace

PaintTargets::PaintTargets(std::span<const float> triangles, float unitsPerMetre)
    : distance_(triangles, kOnTargetMetres * unitsPerMetre), unitsPerMetre_(unitsPerMetre) {}

bool PaintTargets::Hold(const D3& p, double groundHeight) const {
  // On the plane but for the float steps of where the paint ray met it and of a move.
  const double tolerance = 1e-3 * unitsPerMetre_ + 4.0 * FLT_EPSILON * std::max(std::abs(p[2]), std::abs(groundHeight));
  const D3& lo = distance_.Low();
  const D3& hi = distance_.High();
  // lo[0] <= hi[0] holds only when there are target triangles; with none the ground test is passed
  // over.
  if (std::abs(p[2] - groundHeight) <= tolerance && lo[0] <= hi[0]) {
    // Each is the gap in plan from p to the bounds' rectangle on that axis, zero where p lies
    // within it.
    const double dx = std::max({lo[0] - p[0], 0.0, p[0] - hi[0]});
    const double dy = std::max({lo[1] - p[1], 0.0, p[1] - hi[1]});
    const double reach = kGroundReachMetres * unitsPerMetre_;
    // Within 20 m of the rectangle, measured as a rounded band around it.
    if (dx * dx + dy * dy <= reach * reach) return true;
  }
  // Off the plane, or too far out on it, the true distance to the nearest triangle decides.
  return distance_.Within(p);
}

std::size_t CountOffTargets(const std::vector<PaintedItem>& items, double groundHeight, const D3& shift,
                            const PaintTargets& targets) {
  // The ground plane moves with the items, so its height takes the same z shift.
  const double ground = groundHeight + shift[2];
  std::atomic<std::size_t> off{0};
  // Each chunk of up to 256 items counts into a local total and adds it to the atomic once.
  wh::ParallelChunks(items.size(), kItemsAChunk, 0, [&](std::size_t begin, std::size_t end) {
    std::size_t here = 0;
    for (std::size_t i = begin; i < end; ++i)
      here += !EveryAnchor(items[i], [&](const float* p) { return targets.Hold(Landed(p, shift), ground); });
    off += here;
  });
  return off.load();
}

PaintPlacement PlacePaint(const std::vector<PaintedItem>& items, double groundHeight, const PaintOrigin& file,
                          const LocalOrigin& run, float unitsPerMetre, const PaintTargets& targets) {
  PaintPlacement placed;
  // A file that says no centre has metres (0, 0, 0), so this first count is about the file's own
  // origin.
  placed.shift = PaintShift(file.metres, run, unitsPerMetre);
  placed.off = CountOffTargets(items, groundHeight, placed.shift, targets);
  // A file that says its centre is placed there, however many items land off.
  if (file.said) return placed;
  placed.offAboutFileOrigin = placed.off;
  // Without a moved run, the run's centre is (0, 0, 0) too, and a second count would repeat the
  // first.
  if (placed.off == 0 || !run.Moved()) return placed;
  // No shift leaves positions as the file holds them, which is about the run's centre in scene
  // units.
  placed.offAboutRunCentre = CountOffTargets(items, groundHeight, {}, targets);
  // Taken only when every item lands on the targets; fewer off but not none keeps (0, 0, 0) and is
  // reported.
  if (*placed.offAboutRunCentre == 0) {
    placed.shift = {};
    placed.off = 0;
    placed.aboutRunCentre = true;
  }
  return placed;
}

bool CheckPaintReach(const std::vector<PaintedItem>& items, const PaintPlacement& placed, const PaintOrigin& file,
                     const LocalOrigin& run, float unitsPerMetre, std::string& error) {
  // kMostLocalReach in scene units.
  const double most = kMostLocalReach * unitsPerMetre;
  std::size_t beyond = 0;
  double farthest = 0.0;
  D3 at{};
  for (const PaintedItem& item : items) {
    bool out = false;
    // The lambda always answers true, so every anchor of the item is visited.
    EveryAnchor(item, [&](const float* p) {
      const D3 landed = Landed(p, placed.shift);
      for (const double v : landed) {
        out = out || std::abs(v) > most;
        // The largest single coordinate seen, and the whole landed position it belongs to.
        if (std::abs(v) > farthest) farthest = std::abs(v), at = landed;
      }
      return true;
    });
    // Counts items, not anchors: an item with many points beyond counts once.
    beyond += out;
  }
  if (beyond == 0) return true;
  const D3 centre = RunCentreMetres(run, unitsPerMetre);
  // Back to the file's metres: scene units divided by unitsPerMetre, plus the run's centre.
  for (std::size_t k = 0; k < 3; ++k) at[k] = at[k] / unitsPerMetre + centre[k];
  char reach[320];
  std::snprintf(reach, sizeof reach,
                " m from the targets' centre %s along an axis, the farthest at %s: beyond %s m of it a float's steps "
                "pass a millimetre, and plants lose their triangles to them; load the file over the targets it was "
                "painted on",
                PlaceText(centre).c_str(), PlaceText(at).c_str(),
                wh::Count(static_cast<std::size_t>(kMostLocalReach)).c_str());
  // The opening differs by whether the file said its centre; the count, the limit and the reach
  // text follow.
  error = (file.said ? "it says it was painted about " + PlaceText(file.metres) + ", and there "
                     : "read about (0, 0, 0), as it does not say the centre it was painted about, ") +
          wh::Count(beyond) + " of its " + wh::Count(items.size()) + " painted items " +
          (beyond == 1 ? "lies" : "lie") + " farther than " + wh::Count(static_cast<std::size_t>(kMostLocalReach)) +
          reach;
  return false;
}

std::string PlacementNote(std::size_t items, const PaintPlacement& placed, const PaintOrigin& file,
                          const LocalOrigin& run, float unitsPerMetre) {
  const std::string centre = "the targets' centre " + PlaceText(RunCentreMetres(run, unitsPerMetre));
  const std::string unsaid = "the file does not say the centre it was painted about";
  // Only a file that says no centre can be read about the run's centre, so the note says how it
  // was placed and how to save the centre.
  if (placed.aboutRunCentre)
    return "read about " + centre + ", where every one stands on the targets and about (0, 0, 0) " +
           wh::Count(placed.offAboutFileOrigin) + " of " + wh::Count(items) + " would not: " + unsaid +
           "; --save-paint writes it again with its centre";
  // Nothing off and no change of centre: no note.
  if (placed.off == 0) return std::string();
  char off[160];
  std::snprintf(off, sizeof off,
                " off the targets (more than %.0f m from every target triangle, and off the ground plane within %.0f m "
                "of them)",
                kOnTargetMetres, kGroundReachMetres);
  std::string note = OfThem(placed.off) + off;
  if (file.said) {
    note += "; the file says it was painted about " + PlaceText(file.metres);
  } else {
    note += ", read about (0, 0, 0)";
    // Set only where PlacePaint tried the run's centre, so the comparison appears only then.
    if (placed.offAboutRunCentre)
      note += ", and " + wh::Count(*placed.offAboutRunCentre) + " would about " + centre;
    note += ": " + unsaid;
  }
  return note + ". Load it over the targets it was painted on";
}

}  // namespace wh::app
