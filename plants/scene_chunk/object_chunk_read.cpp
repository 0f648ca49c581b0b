// Reading object chunks. Counts only bound loops: every record is read whole
// before it is appended, so damaged or hostile bytes cost no more memory than
// the records they actually hold, and the first record that comes up short
// ends the chunk. An item whose numbers can never build is not kept, so a
// stream of such records costs no memory at all.
#include "plants/paint/painted_limits.h"
#include "plants/scene_chunk/chunk_bytes.h"
#include "plants/scene_chunk/item_record.h"
#include "plants/scene_chunk/object_chunk.h"

#include <cmath>
#include <cstdio>
#include <cstring>

using namespace scene_chunk;

namespace {

// Stroke points grow by this many at a time while they are read.
constexpr std::size_t kPointsPerPiece = 4096;

enum class ItemRead { kWhole, kShort, kTooManyPoints };

ItemRead ReadItem(ILoad* load, bool hasFlag, PaintedItem& item, std::uint32_t& pointCount) {
  std::uint8_t head[kItemHeadBytes];
  const std::size_t headBytes = hasFlag ? kItemHeadBytes : kItemHeadBytes - 1;
  if (!ReadAll(load, head, headBytes)) return ItemRead::kShort;
  const std::uint8_t* p = head;
  auto take = [&p](auto& field) {
    std::memcpy(&field, p, sizeof field);
    p += sizeof field;
  };
  ForEachItemHeadField(item, hasFlag, pointCount, take);
  if (pointCount > kMaxStrokePoints) return ItemRead::kTooManyPoints;
  while (item.points.size() < pointCount) {
    const std::size_t have = item.points.size();
    const std::size_t n = std::min<std::size_t>(kPointsPerPiece, pointCount - have);
    item.points.resize(have + n);
    if (!ReadAll(load, item.points.data() + have, n * sizeof(wh::StrokePoint))) return ItemRead::kShort;
  }
  return ItemRead::kWhole;
}

std::int32_t Clamped(std::int32_t count, std::int32_t most) { return std::clamp(count, 0, most); }

// Paint settings floats that are not numbers take their defaults.
void KeepFinite(PaintSettings& s) {
  const PaintSettings d;
  for (auto [v, fallback] : {std::pair{&s.size, d.size}, {&s.density, d.density}, {&s.sizeVariation, d.sizeVariation},
                             {&s.spread, d.spread}, {&s.eraseRadius, d.eraseRadius},
                             {&s.eraseStrength, d.eraseStrength}, {&s.groundHeight, d.groundHeight}})
    if (!std::isfinite(*v)) *v = fallback;
}

// Reads brush records until `count` or the first short one; false on a short one.
bool ReadBrushes(ILoad* load, std::int32_t count, std::vector<wh::Brush>& out) {
  for (std::int32_t i = 0; i < count; ++i) {
    wh::Brush brush;
    if (!LoadBrush(load, brush)) return false;
    out.push_back(std::move(brush));
  }
  return true;
}

std::string Plural(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Reads one object chunk's contents into `out`; an empty answer when it was
// read whole, else what was dropped.
std::string ReadOneChunk(ILoad* load, ObjectChunk& out) {
  std::vector<wh::Brush> brushes, snapshots;
  std::vector<PaintedItem> items;
  std::size_t unbuildable = 0;
  std::string dropped;
  auto cut = [&](const std::string& where) { dropped = "cut short in " + where; };

  // Each step runs only while everything before it was read whole.
  std::int32_t version = 0;
  bool whole = ReadI32(load, version);
  if (!whole) cut("the version");
  if (whole && version > kObjectChunkVersion)
    return "a plant object chunk of version " + std::to_string(version) + ", newer than this plug-in reads (" +
           std::to_string(kObjectChunkVersion) + "): not loaded";
  if (whole) out.taken = true;

  if (whole) {
    PaintSettings settings;
    whole = ReadAll(load, &settings, sizeof settings);
    if (whole) {
      KeepFinite(settings);
      out.paintSettings = settings;
    } else {
      cut("the paint settings");
    }
  }
  if (whole && version >= 2) {
    LegacyBlock block;
    whole = ReadAll(load, &block, sizeof block);
    if (whole) out.legacyBlock = block;
    else cut("the reserved block");
  }

  for (auto [list, most, what] : {std::tuple{&brushes, kMaxChunkBrushes, "brush"},
                                  std::tuple{&snapshots, kMaxChunkSnapshots, "snapshot"}}) {
    if (!whole) break;
    std::int32_t count = 0;
    whole = ReadI32(load, count);
    if (!whole) {
      cut(std::string("the ") + what + " count");
      break;
    }
    count = Clamped(count, most);
    whole = ReadBrushes(load, count, *list);
    if (!whole) cut(std::string(what) + " " + std::to_string(list->size() + 1) + " of " + std::to_string(count));
  }

  if (whole) {
    std::int32_t count = 0;
    whole = ReadI32(load, count);
    if (!whole) cut("the item count");
    count = Clamped(count, static_cast<std::int32_t>(kMaxPaintedItems));
    for (std::int32_t i = 0; whole && i < count; ++i) {
      PaintedItem item;
      std::uint32_t points = 0;
      switch (ReadItem(load, version >= 2, item, points)) {
        case ItemRead::kWhole:
          if (CanEverBuild(item, snapshots)) items.push_back(std::move(item));
          else ++unbuildable;
          break;
        case ItemRead::kShort:
          whole = false;
          cut("painted item " + std::to_string(i + 1) + " of " + std::to_string(count));
          break;
        case ItemRead::kTooManyPoints:
          whole = false;
          dropped = "painted item " + std::to_string(i + 1) + " of " + std::to_string(count) + " claims " +
                    std::to_string(points) + " stroke points, more than " + std::to_string(kMaxStrokePoints) +
                    "; dropped it and the items after it";
          break;
      }
    }
  }

  if (unbuildable > 0)
    dropped += (dropped.empty() ? "dropped " : "; dropped ") + Plural(unbuildable, "painted item", "painted items") +
               " that can never build";
  if (!dropped.empty())
    dropped += "; kept " + Plural(brushes.size(), "brush", "brushes") + ", " +
               Plural(snapshots.size(), "snapshot", "snapshots") + " and " +
               Plural(items.size(), "painted item", "painted items");
  out.brushes = std::move(brushes);
  out.snapshots = std::move(snapshots);
  out.paintedItems = std::move(items);
  return dropped;
}

}  // namespace

bool ReadObjectChunks(ILoad* load, ObjectChunk& chunk, std::string& note) {
  note.clear();
  if (!load) return true;
  auto add = [&note](const std::string& what) { note += (note.empty() ? "" : "; ") + what; };
  bool found = false;
  std::string others;  // the first few chunks of other ids
  int otherCount = 0;
  IOResult opened = IO_OK;
  while ((opened = load->OpenChunk()) == IO_OK) {
    if (load->CurChunkID() == kObjectChunkId) {
      found = true;
      const std::string what = ReadOneChunk(load, chunk);
      if (!what.empty()) add(what);
    } else if (++otherCount <= 3) {
      char id[48];
      std::snprintf(id, sizeof id, "%s0x%04X%s", others.empty() ? "" : ", ", load->CurChunkID(),
                    load->CurChunkCutShort() ? " (cut short)" : "");
      others += id;
    }
    load->CloseChunk();
  }
  if (!load->ReadError().empty()) add(load->ReadError());
  if (!found) {
    if (otherCount > 3) others += " and " + std::to_string(otherCount - 3) + " more";
    add("no plant object chunk (0x5E03): found " +
        (otherCount > 0 ? std::string(otherCount == 1 ? "chunk " : "chunks ") + others
                        : std::string(opened == IO_ERROR ? "a chunk header that does not fit" : "no chunk")));
  }
  return note.empty();
}
