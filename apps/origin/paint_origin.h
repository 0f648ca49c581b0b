// Where a paint file's positions are about. A run over targets far from the origin
// grows about their centre (local_origin.h), and the plant object keeps its painted
// positions about it. Its paint file then holds, after the object's chunk, a chunk of
// the job's own that says that centre in metres, so that a run about another centre
// moves what it loads to where it was painted. A file about the targets file's own
// origin, as every run over targets near it saves, holds none and keeps the bytes it
// always had.
#pragma once

#include "apps/origin/local_origin.h"
#include "apps/origin/target_cover.h"
#include "plants/paint/paint_settings.h"
#include "plants/paint/painted_item.h"
#include "platform/host/files/chunk_io.h"

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace wh::app {

// The job's origin chunk: three little-endian doubles, the origin's x, y and z in metres.
inline constexpr USHORT kPaintOriginChunkId = 0x5E10;
// A painted item counts as landing where nothing was painted when its anchors (a
// plant's root, a vine's points) all lie farther than this from every target: a
// brush's tallest plant at scale 1 (its Height reaches 20 m), so that its plant
// touches none of them.
inline constexpr double kPaintedReachMetres = 20.0;

// Appends the origin chunk of a run about `origin` (scene units, unitsPerMetre to a
// metre); nothing where the origin did not move. False when the chunk was not written.
bool SavePaintOrigin(ISave& save, const LocalOrigin& origin, float unitsPerMetre);

// What a paint file says of the origin its positions are about.
struct PaintOrigin {
  bool said = false;             // the file holds a whole origin chunk
  std::array<double, 3> metres{};  // the origin; the targets file's own (0, 0, 0) when none is said
  std::string note;              // an origin chunk that could not be taken: what was wrong
};

// The first origin chunk among the file's top-level chunks; a damaged one says nothing
// and leaves a note. False with ILoad::FromFile's error when the file cannot be read.
bool ReadPaintOrigin(const std::string& path, PaintOrigin& origin, std::string& error);

// The move, in scene units, from where the file's positions are about to this run's
// origin: (file's origin - run's origin) in metres, times unitsPerMetre, in double.
std::array<double, 3> PaintShift(const std::array<double, 3>& fileMetres, const LocalOrigin& run,
                                 float unitsPerMetre);

// Moves every position the items and settings hold (a plant's root, a vine's points,
// the ground plane's height) by `shift`, added in double.
void MovePainted(std::vector<PaintedItem>& items, PaintSettings& settings, const std::array<double, 3>& shift);

// The items that, moved by `shift`, land where nothing was painted: all their anchors
// far from the targets (cover, built with kPaintedReachMetres).
std::size_t CountOffTargets(const std::vector<PaintedItem>& items, const std::array<double, 3>& shift,
                            const TargetCover& cover);

// Where a file that says no origin lands in a run about `run`: about the targets file's
// own origin, unless that puts items off the targets and the run's own centre, where an
// earlier build saved far targets' paint, puts every one on them.
struct UnsaidPlacement {
  std::array<double, 3> shift{};
  std::size_t offAboutFileOrigin = 0;  // items off the targets about (0, 0, 0)
  bool aboutRunCentre = false;
};
UnsaidPlacement PlaceUnsaid(const std::vector<PaintedItem>& items, const LocalOrigin& run, float unitsPerMetre,
                            const TargetCover& cover);

// What the report says of items that landed off the targets, or of a file read about
// the run's centre; empty when there is nothing to say. `items` loaded, `off` of them
// off every target, after the file `said` its origin or not, in a run about `run`.
std::string PlacementNote(std::size_t items, std::size_t off, const PaintOrigin& file, const LocalOrigin& run,
                          const UnsaidPlacement& unsaid);

}  // namespace wh::app
