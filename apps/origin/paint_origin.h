// Where a paint file's positions are about. A run over targets far from the origin
// grows about their centre (local_origin.h), and the plant object keeps its painted
// positions about it. Its paint file then holds, after the object's chunk, a chunk of
// the job's own that says that centre in metres, so that a run about another centre
// moves what it loads to where it was painted. A file about the targets file's own
// origin, as every run over targets near it saves, holds none and keeps the bytes it
// always had.
#pragma once

#include "apps/origin/local_origin.h"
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

// Appends the origin chunk of a run about `origin` (scene units, unitsPerMetre to a
// metre); nothing where the origin did not move. False when the chunk was not written.
bool SavePaintOrigin(ISave& save, const LocalOrigin& origin, float unitsPerMetre);

// What a paint file says of the origin its positions are about.
struct PaintOrigin {
  bool said = false;               // the file holds an origin chunk with its origin whole
  std::array<double, 3> metres{};  // the origin; the targets file's own (0, 0, 0) when none is said
  std::string note;                // what was wrong with the origin chunk, as a damaged chunk is told
};

// The first origin chunk among the file's top-level chunks. One too short for the
// origin, or that cannot say a place on or around the Earth, says none; one that runs
// past the end of the file, its origin whole, says it: either leaves a note. False
// with ILoad::FromFile's error when the file cannot be read.
bool ReadPaintOrigin(const std::string& path, PaintOrigin& origin, std::string& error);

// The centre a run about `run` grows about, in metres.
std::array<double, 3> RunCentreMetres(const LocalOrigin& run, float unitsPerMetre);

// The move, in scene units, from where the file's positions are about to this run's
// origin: (file's origin - run's origin) in metres, times unitsPerMetre, in double.
std::array<double, 3> PaintShift(const std::array<double, 3>& fileMetres, const LocalOrigin& run,
                                 float unitsPerMetre);

// Moves every position the items and settings hold (a plant's root, a vine's points,
// the ground plane's height) by `shift`, added in double.
void MovePainted(std::vector<PaintedItem>& items, PaintSettings& settings, const std::array<double, 3>& shift);

}  // namespace wh::app
