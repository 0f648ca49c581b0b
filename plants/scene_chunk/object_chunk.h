// The plant object's scene-file chunk: paint settings, the brush list, the
// snapshots that painted items name, and the painted items with their paths.
// Scene files are outside input: the reader parses into lists of its own,
// allocates only for bytes it has read, keeps only records read whole, and
// stops at the first one that comes up short.
#pragma once

#include "growth/generator/brush.h"
#include "plants/paint/paint_settings.h"
#include "plants/paint/painted_item.h"
#include "plants/scene_chunk/legacy_block.h"
#include "platform/host/files/chunk_io.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr USHORT kObjectChunkId = 0x5E03;
inline constexpr std::int32_t kObjectChunkVersion = 2;
// Version 1 lacks the reserved block and the item flag; none was written below it.
inline constexpr std::int32_t kOldestObjectChunkVersion = 1;
// Counts read beyond these are cut to them (painted items and stroke points:
// painted_limits.h).
inline constexpr std::int32_t kMaxChunkBrushes = 100000;
inline constexpr std::int32_t kMaxChunkSnapshots = 10000000;
// Name bytes kept of a stored brush name; the rest is skipped.
inline constexpr std::size_t kMaxBrushNameBytes = 4096;

// Everything one object chunk holds.
struct ObjectChunk {
  PaintSettings paintSettings;
  LegacyBlock legacyBlock;
  std::vector<wh::Brush> brushes;
  std::vector<wh::Brush> snapshots;
  std::vector<PaintedItem> paintedItems;
  // An object chunk of a version this reads was met: the lists above came from
  // the stream, whole or in part.
  bool taken = false;
};

// One brush record: name length, name bytes, settings length (144) and the settings.
bool SaveBrush(ISave* save, const wh::Brush& brush);
// Reads one brush record onto brush: a built-in brush of the same name is
// copied first, the stored setting bytes (at most 144) overwrite the settings
// from their start, a float that is not a number keeps its value from before,
// and the slider rows' ranges apply. False, with brush unchanged, when the
// record came up short.
bool LoadBrush(ILoad* load, wh::Brush& brush);

// Writes one object chunk, version 2. False when a write came up short.
bool WriteObjectChunk(ISave* save, const PaintSettings& paintSettings, const LegacyBlock& legacyBlock,
                      const std::vector<wh::Brush>& brushes, const std::vector<wh::Brush>& snapshots,
                      const std::vector<PaintedItem>& paintedItems);
bool WriteObjectChunk(ISave* save, const ObjectChunk& chunk);

// Reads every top-level chunk left in the stream; each object chunk replaces
// the lists of `chunk` with its own, and its paint settings and reserved block
// when read whole (otherwise the values in `chunk` stay), except that one read
// whole is not replaced by a later one that is not. Items that can never build
// are not kept; items that name a snapshot the chunk lacks are kept (painting
// may yet append it) and build nothing. A chunk of a version outside 1 .. 2, or
// without a version, is not read. `note` says what was wrong: no object chunk
// (and what was found instead), a version not read, a chunk that came up
// short, held a path too long to load, counts out of range, items that can
// never build or that name a snapshot the chunk lacks, with what was kept; a
// damaged chunk after a whole one, or bytes after the last chunk that make no
// chunk. Answers whether the lists were taken as stored, so that saving them
// writes the records read: false whenever the note says more than which kept
// items name a snapshot the chunk lacks.
bool ReadObjectChunks(ILoad* load, ObjectChunk& chunk, std::string& note);
