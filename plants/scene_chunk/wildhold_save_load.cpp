// The plant object in the scene file: what was painted, and how. Measured
// data, the plan and the grown mesh are not stored; they are made again at
// the first mesh request, as for a new object.
#include "plants/scene_chunk/object_chunk.h"
#include "plants/wildhold_obj.h"

#include <cstdio>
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
  // A damaged chunk still opens the scene with what it holds whole.
  try {
    ObjectChunk chunk;
    chunk.paintSettings = paintSettings;
    chunk.legacyBlock = legacyBlock;
    std::string dropped;
    if (!ReadObjectChunks(iload, chunk, dropped))
      std::fprintf(stderr, "[wh] OstluneWildhold scene chunk: %s\n", dropped.c_str());
    paintSettings = chunk.paintSettings;
    legacyBlock = chunk.legacyBlock;
    brushes = std::move(chunk.brushes);
    snapshots = std::move(chunk.snapshots);
    paintedItems = std::move(chunk.paintedItems);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[wh] OstluneWildhold scene chunk: not loaded (%s)\n", e.what());
  }
  try {
    SyncBrushes();
    RebuildPainted();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[wh] OstluneWildhold scene chunk: painted plants not rebuilt (%s)\n", e.what());
  }
  return IO_OK;
}
