/*
 * Keeps the host's undo and redo stacks. Begin and Accept bracket a hold, with nested holds
 * counted by depth, and Put collects records only while holding and not suspended; the outermost
 * Accept turns them into a named step and clears redo. Undo restores a step's records newest first
 * and moves the step to redo; Redo replays them in order and moves it back.
 */
#include "platform/host/undo/hold.h"

Hold theHold;

Hold::Hold() = default;
Hold::~Hold() = default;

void Hold::Begin() { ++depth_; }

int Hold::Holding() const { return (depth_ > 0 && suspended_ == 0) ? 1 : 0; }

void Hold::Put(RestoreObj* rec) {
  // Ownership is taken first, so a record passed while not holding is deleted here.
  std::unique_ptr<RestoreObj> owned(rec);
  if (!rec || !Holding()) return;
  open_.push_back(std::move(owned));
}

void Hold::Accept(const MCHAR* name) {
  if (depth_ == 0) return;
  // An outer Accept with nothing recorded also just closes the hold, leaving no empty step.
  if (depth_ > 1 || open_.empty()) {  // nested holds close into the outer one
    --depth_;
    return;
  }
  // What can fail comes first: out of memory, the hold stays open for Cancel.
  Step step{name ? MSTR(name) : MSTR(), {}};
  undo_.reserve(undo_.size() + 1);
  depth_ = 0;
  for (auto& r : open_) r->EndHold();
  step.records = std::move(open_);
  open_.clear();
  undo_.push_back(std::move(step));
  redo_.clear();
}

void Hold::Cancel() {
  if (depth_ == 0) return;
  depth_ = 0;
  // Cancel ends every nesting level at once and undoes the open records newest first.
  for (auto it = open_.rbegin(); it != open_.rend(); ++it) (*it)->Restore(0);
  open_.clear();
}

void Hold::Suspend() { ++suspended_; }
void Hold::Resume() { if (suspended_ > 0) --suspended_; }
int Hold::IsSuspended() const { return suspended_ > 0 ? 1 : 0; }

bool Hold::Undo() {
  if (undo_.empty() || depth_ > 0) return false;
  Step step = std::move(undo_.back());
  undo_.pop_back();
  ++suspended_;  // restores must not record themselves
  for (auto it = step.records.rbegin(); it != step.records.rend(); ++it) (*it)->Restore(1);
  --suspended_;
  redo_.push_back(std::move(step));
  return true;
}

bool Hold::Redo() {
  if (redo_.empty() || depth_ > 0) return false;
  Step step = std::move(redo_.back());
  redo_.pop_back();
  ++suspended_;
  for (auto& r : step.records) r->Redo();
  --suspended_;
  undo_.push_back(std::move(step));
  return true;
}

int Hold::UndoStepCount() const { return static_cast<int>(undo_.size()); }
int Hold::RedoStepCount() const { return static_cast<int>(redo_.size()); }

MSTR Hold::UndoStepName(int i) const {
  if (i < 0 || i >= UndoStepCount()) return MSTR();
  // Index 0 is the most recent step.
  return undo_[undo_.size() - 1 - static_cast<std::size_t>(i)].name;
}

void Hold::Reset() {
  depth_ = 0;
  suspended_ = 0;
  open_.clear();
  undo_.clear();
  redo_.clear();
}
