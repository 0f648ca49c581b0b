// The undo record of every change of a plant object's painted items: it swaps
// whole item and snapshot lists and rebuilds the painted mesh.
#pragma once

#include "growth/generator/brush.h"
#include "plants/paint/painted_item.h"
#include "platform/host/undo/hold.h"

#include <cstdint>
#include <vector>

class WildholdObj;

// The names of the undo steps that change painted items.
inline constexpr const MCHAR* kUndoPaint = L"Wildhold Paint";
inline constexpr const MCHAR* kUndoErase = L"Wildhold Erase";
inline constexpr const MCHAR* kUndoClear = L"Wildhold Clear";
inline constexpr const MCHAR* kUndoScriptPaint = L"Wildhold Paint (script)";
inline constexpr const MCHAR* kUndoScriptErase = L"Wildhold Erase (script)";

class ItemsRestore : public RestoreObj {
public:
  // Put into the open hold before the first change: it keeps the lists as they
  // are now.
  ItemsRestore(WildholdObj* owner, const MCHAR* name);

  // isUndo 0 is a cancelled hold: it rolls back without keeping an "after".
  void Restore(int isUndo) override;
  void Redo() override;
  int Size() override;
  MSTR Description() override { return name_; }

private:
  void Bring(const std::vector<PaintedItem>& items, const std::vector<wh::Brush>& snapshots);

  WildholdObj* owner_;
  std::vector<PaintedItem> itemsBefore_;
  std::vector<PaintedItem> itemsAfter_;
  std::vector<wh::Brush> snapshotsBefore_;
  std::vector<wh::Brush> snapshotsAfter_;
  uint8_t afterTaken_ = 0;
  MSTR name_;
};
