// The plant object in the scene file: what was painted, and how. Measured
// data, the plan and the grown mesh are not stored; they are made again at
// the first mesh request, as for a new object.
#include "common/wide_format.h"
#include "plants/scene_chunk/object_chunk.h"
#include "plants/wildhold_obj.h"
#include "platform/host/core/debug_print.h"

#include <exception>

IOResult WildholdObj::Save(ISave* isave) {
  try {
    // A chunk that did not reach the file must not pass for saved.
    return WriteObjectChunk(isave, paintSettings, legacyBlock, brushes, snapshots, paintedItems) ? IO_OK : IO_ERROR;
  } catch (const std::exception&) {
    return IO_ERROR;
  }
}

IOResult WildholdObj::Load(ILoad* iload) {
  // A damaged chunk still opens the scene with what it holds whole; what was
  // wrong is kept in chunkNote and told to the host's debug output.
  chunkNote.clear();
  chunkTaken = false;
  try {
    ObjectChunk chunk;
    chunk.paintSettings = paintSettings;
    chunk.legacyBlock = legacyBlock;
    chunk.brushes = brushes;
    chunk.snapshots = snapshots;
    chunk.paintedItems = paintedItems;
    ReadObjectChunks(iload, chunk, chunkNote);
    paintSettings = chunk.paintSettings;
    legacyBlock = chunk.legacyBlock;
    brushes = std::move(chunk.brushes);
    snapshots = std::move(chunk.snapshots);
    paintedItems = std::move(chunk.paintedItems);
    chunkTaken = chunk.taken;
  } catch (const std::exception& e) {
    chunkNote = std::string("not loaded (") + e.what() + ")";
  }
  try {
    SyncBrushes();
    RebuildPainted();
  } catch (const std::exception& e) {
    chunkNote += (chunkNote.empty() ? "" : "; ") + std::string("painted plants not rebuilt (") + e.what() + ")";
  }
  if (!chunkNote.empty()) DebugPrint(L"[wh] OstluneWildhold scene chunk: %ls\n", wh::Widen(chunkNote).c_str());
  return IO_OK;
}
