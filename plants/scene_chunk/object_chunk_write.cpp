// Writing the object chunk, version 2.
#include "plants/scene_chunk/chunk_bytes.h"
#include "plants/scene_chunk/item_record.h"
#include "plants/scene_chunk/object_chunk.h"

#include <cstring>
#include <limits>

using namespace scene_chunk;

namespace {

// Packs the head into a 50-byte buffer in ForEachItemHeadField order, always with the flag byte,
// then writes the points as raw records straight after it.
bool WriteItem(ISave* save, const PaintedItem& item) {
  if (item.points.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return false;
  std::uint8_t head[kItemHeadBytes];
  std::uint8_t* p = head;
  auto put = [&p](const auto& field) {
    std::memcpy(p, &field, sizeof field);
    p += sizeof field;
  };
  // The size check above keeps this cast from wrapping into a negative count.
  const auto pointCount = static_cast<std::int32_t>(item.points.size());
  ForEachItemHeadField(item, true, pointCount, put);
  return WriteAll(save, head, sizeof head) &&
         WriteAll(save, item.points.data(), item.points.size() * sizeof(wh::StrokePoint));
}

// A list is its count followed by one brush record per entry; the first record that fails stops
// the list.
bool WriteBrushes(ISave* save, const std::vector<wh::Brush>& list) {
  if (list.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return false;
  if (!WriteI32(save, static_cast<std::int32_t>(list.size()))) return false;
  for (const wh::Brush& brush : list)
    if (!SaveBrush(save, brush)) return false;
  return true;
}

}  // namespace

bool WriteObjectChunk(ISave* save, const PaintSettings& paintSettings, const LegacyBlock& legacyBlock,
                      const std::vector<wh::Brush>& brushes, const std::vector<wh::Brush>& snapshots,
                      const std::vector<PaintedItem>& paintedItems) {
  if (!save) return false;
  save->BeginChunk(kObjectChunkId);
  // The writes follow the order ReadOneChunk reads back: version, paint settings, reserved block,
  // brushes, snapshots, then the item count.
  bool ok = WriteI32(save, kObjectChunkVersion) && WriteAll(save, &paintSettings, sizeof paintSettings) &&
            WriteAll(save, &legacyBlock, sizeof legacyBlock) && WriteBrushes(save, brushes) &&
            WriteBrushes(save, snapshots) &&
            paintedItems.size() <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) &&
            WriteI32(save, static_cast<std::int32_t>(paintedItems.size()));
  for (std::size_t i = 0; ok && i < paintedItems.size(); ++i) ok = WriteItem(save, paintedItems[i]);
  // EndChunk runs even after a failed write, so the chunk begun above is always closed; the false
  // result still reports that the data did not all reach the file.
  save->EndChunk();
  return ok;
}

bool WriteObjectChunk(ISave* save, const ObjectChunk& chunk) {
  return WriteObjectChunk(save, chunk.paintSettings, chunk.legacyBlock, chunk.brushes, chunk.snapshots,
                          chunk.paintedItems);
}
