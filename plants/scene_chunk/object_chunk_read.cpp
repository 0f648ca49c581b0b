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

// A stored count held to 0 .. most; a count that had to be held says so in
// `remarks` (Save never writes one).
std::int32_t Clamped(std::int32_t count, std::int32_t most, const char* what, std::string& remarks) {
  if (count >= 0 && count <= most) return count;
  remarks += std::string("; the ") + what + " count is " + std::to_string(count) +
             (count < 0 ? ": read as none" : ", more than " + std::to_string(most) + ": read as " + std::to_string(most));
  return std::clamp(count, 0, most);
}

// What one object chunk gave, before it is taken.
struct ChunkRead {
  // A version this reads: the fields below came from the chunk.
  bool readable = false;
  // Every record the chunk claims was read whole.
  bool whole = false;
  std::int32_t version = 0;
  bool settingsRead = false, blockRead = false;
  PaintSettings settings;
  LegacyBlock block;
  std::vector<wh::Brush> brushes, snapshots;
  std::vector<PaintedItem> items;
  // What was wrong, without what was kept; empty when nothing was.
  std::string problem;
  // Kept items that name a snapshot the chunk lacks; empty when there are none.
  std::string missingSnapshotItems;
};

// What was wrong with a chunk this reads. An older chunk that comes up short may
// well be a newer one under a wrong number, so the form it was read in is named.
std::string Problem(const ChunkRead& read) {
  if (read.version == kObjectChunkVersion) return read.problem;
  return "a version " + std::to_string(read.version) + " chunk, read without the reserved block of version " +
         std::to_string(kObjectChunkVersion) + ": " + read.problem;
}

// Items kept that name no snapshot of the chunk: they stay, as painting may yet
// append the snapshot they name, but they build nothing.
std::string MissingSnapshotItems(std::size_t n, std::size_t firstItem, std::int32_t count,
                                 std::int32_t firstSnapshot, std::size_t snapshots) {
  const std::string item = "item " + std::to_string(firstItem) + " of " + std::to_string(count);
  const std::string held = "it holds " + Plural(snapshots, "snapshot", "snapshots");
  const std::string names = "names snapshot " + std::to_string(firstSnapshot);
  if (n == 1) return "painted " + item + " " + names + ", which the chunk lacks (" + held + "): kept, it builds nothing";
  return Plural(n, "painted item", "painted items") + " name a snapshot the chunk lacks (" + held + "; the first, " +
         item + ", " + names + "): kept, they build nothing";
}

std::string Kept(const ChunkRead& read) {
  return "kept " + Plural(read.brushes.size(), "brush", "brushes") + ", " +
         Plural(read.snapshots.size(), "snapshot", "snapshots") + " and " +
         Plural(read.items.size(), "painted item", "painted items");
}

// Reads one object chunk's contents.
ChunkRead ReadOneChunk(ILoad* load) {
  ChunkRead read;
  std::vector<wh::Brush>& brushes = read.brushes;
  std::vector<wh::Brush>& snapshots = read.snapshots;
  std::vector<PaintedItem>& items = read.items;
  std::size_t unbuildable = 0, missing = 0, firstMissing = 0;
  std::int32_t missingSnapshot = 0;
  std::string dropped, remarks;
  auto cut = [&](const std::string& where) { dropped = "cut short in " + where; };

  if (!ReadI32(load, read.version)) {
    read.problem = load->CurChunkLength() == 0 ? "with no contents" : "cut short in the version";
    return read;
  }
  if (read.version > kObjectChunkVersion) {
    read.problem = "of version " + std::to_string(read.version) + ", newer than this plug-in reads (" +
                   std::to_string(kObjectChunkVersion) + ")";
    return read;
  }
  if (read.version < kOldestObjectChunkVersion) {
    read.problem = "of version " + std::to_string(read.version) + ", which this plug-in does not read (it reads " +
                   std::to_string(kOldestObjectChunkVersion) + " and " + std::to_string(kObjectChunkVersion) + ")";
    return read;
  }
  read.readable = true;

  // Each step runs only while everything before it was read whole.
  read.settingsRead = ReadAll(load, &read.settings, sizeof read.settings);
  bool whole = read.settingsRead;
  if (whole) KeepFinite(read.settings);
  else cut("the paint settings");
  if (whole && read.version >= 2) {
    read.blockRead = ReadAll(load, &read.block, sizeof read.block);
    whole = read.blockRead;
    if (!whole) cut("the reserved block");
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
    count = Clamped(count, most, what, remarks);
    whole = ReadBrushes(load, count, *list);
    if (!whole) cut(std::string(what) + " " + std::to_string(list->size() + 1) + " of " + std::to_string(count));
  }

  if (whole) {
    std::int32_t count = 0;
    whole = ReadI32(load, count);
    if (!whole) cut("the item count");
    else count = Clamped(count, static_cast<std::int32_t>(kMaxPaintedItems), "painted item", remarks);
    for (std::int32_t i = 0; whole && i < count; ++i) {
      PaintedItem item;
      std::uint32_t points = 0;
      switch (ReadItem(load, read.version >= 2, item, points)) {
        case ItemRead::kWhole:
          if (!CanEverBuild(item, snapshots)) {
            ++unbuildable;
            break;
          }
          if (item.snapshot < 0 || static_cast<std::size_t>(item.snapshot) >= snapshots.size()) {
            if (missing++ == 0) firstMissing = static_cast<std::size_t>(i) + 1, missingSnapshot = item.snapshot;
          }
          items.push_back(std::move(item));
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
    if (missing > 0)
      read.missingSnapshotItems = MissingSnapshotItems(missing, firstMissing, count, missingSnapshot, snapshots.size());
  }
  read.whole = whole;

  if (unbuildable > 0)
    dropped += (dropped.empty() ? "dropped " : "; dropped ") + Plural(unbuildable, "painted item", "painted items") +
               " that can never build";
  // What ended the reading first, then the counts that had to be held.
  read.problem = dropped.empty() && !remarks.empty() ? remarks.substr(2) : dropped + remarks;
  return read;
}

}  // namespace

bool ReadObjectChunks(ILoad* load, ObjectChunk& chunk, std::string& note) {
  note.clear();
  if (!load) return true;
  bool asStored = true;  // nothing noted but kept items that build nothing
  auto add = [&note, &asStored](const std::string& what, bool lost = true) {
    note += (note.empty() ? "" : "; ") + what;
    asStored = asStored && !lost;
  };
  bool found = false;
  bool tookWhole = false;  // a chunk read whole was taken: a damaged one after it does not replace it
  std::string others;  // the first few chunks of other ids
  int otherCount = 0;
  IOResult opened = IO_OK;
  while ((opened = load->OpenChunk()) == IO_OK) {
    if (load->CurChunkID() == kObjectChunkId) {
      found = true;
      ChunkRead read = ReadOneChunk(load);
      if (tookWhole && !read.whole) {
        add("another plant object chunk after a whole one (" + (read.readable ? Problem(read) : read.problem) +
            "): not loaded, the whole one kept");
      } else if (!read.readable) {
        add("a plant object chunk " + read.problem + ": not loaded");
      } else {
        const bool damaged = !read.problem.empty();
        std::string what = damaged ? Problem(read) : std::string();
        if (!read.missingSnapshotItems.empty()) what += (what.empty() ? "" : "; ") + read.missingSnapshotItems;
        if (!what.empty()) add(what + "; " + Kept(read), damaged);
        if (read.settingsRead) chunk.paintSettings = read.settings;
        if (read.blockRead) chunk.legacyBlock = read.block;
        chunk.brushes = std::move(read.brushes);
        chunk.snapshots = std::move(read.snapshots);
        chunk.paintedItems = std::move(read.items);
        chunk.taken = true;
        tookWhole = read.whole;
      }
    } else if (++otherCount <= 3) {
      char id[48];
      std::snprintf(id, sizeof id, "%s0x%04X%s", others.empty() ? "" : ", ", load->CurChunkID(),
                    load->CurChunkCutShort() ? " (cut short)" : "");
      others += id;
    }
    load->CloseChunk();
  }
  if (!load->ReadError().empty()) add(load->ReadError());
  if (found && opened == IO_ERROR) add("bytes after the last chunk that make no chunk header: not read");
  if (!found) {
    if (otherCount > 3) others += " and " + std::to_string(otherCount - 3) + " more";
    add("no plant object chunk (0x5E03): found " +
        (otherCount > 0 ? std::string(otherCount == 1 ? "chunk " : "chunks ") + others
                        : std::string(opened == IO_ERROR ? "a chunk header that does not fit" : "no chunk")));
  }
  return asStored;
}
