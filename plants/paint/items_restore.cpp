#include "plants/paint/items_restore.h"

#include "plants/wildhold_obj.h"

#include <algorithm>
#include <climits>
#include <exception>

ItemsRestore::ItemsRestore(WildholdObj* owner, const MCHAR* name)
    : owner_(owner),
      itemsBefore_(owner ? owner->paintedItems : std::vector<PaintedItem>()),
      snapshotsBefore_(owner ? owner->snapshots : std::vector<wh::Brush>()),
      name_(name ? name : L"") {}

void ItemsRestore::Restore(int isUndo) {
  if (!owner_) return;
  try {
    if (isUndo && !afterTaken_) {
      itemsAfter_ = owner_->paintedItems;
      snapshotsAfter_ = owner_->snapshots;
      afterTaken_ = 1;
    }
    Bring(itemsBefore_, snapshotsBefore_);
  } catch (const std::exception&) {
    // Out of memory: the object keeps the lists it had; the step stays as it was.
  }
}

void ItemsRestore::Redo() {
  if (!owner_) return;
  try {
    Bring(itemsAfter_, snapshotsAfter_);
  } catch (const std::exception&) {
  }
}

int ItemsRestore::Size() {
  const std::size_t items = itemsBefore_.size() + itemsAfter_.size();
  return items > static_cast<std::size_t>(INT_MAX / 80) ? INT_MAX : static_cast<int>(80 * items);
}

void ItemsRestore::Bring(const std::vector<PaintedItem>& items, const std::vector<wh::Brush>& snapshots) {
  // Copied whole before either list changes, so a failed copy changes nothing.
  std::vector<PaintedItem> newItems = items;
  std::vector<wh::Brush> newSnapshots = snapshots;
  owner_->paintedItems.swap(newItems);
  owner_->snapshots.swap(newSnapshots);
  try {
    owner_->RebuildPainted();
  } catch (const std::exception&) {
    // A mesh cut short: the starts no longer fit, so the next change rebuilds it.
    owner_->paintedStarts.clear();
    owner_->TouchPainted();
  }
}
