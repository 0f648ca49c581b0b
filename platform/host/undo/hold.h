// Undo: while the hold is on, changes put restore records; Accept closes them
// into one named undo step.
#pragma once

#include "platform/host/core/strings.h"

#include <memory>
#include <string>
#include <vector>

class RestoreObj {
public:
  virtual ~RestoreObj() = default;
  // isUndo is 1 when the user undoes, 0 when a cancelled hold rolls back.
  virtual void Restore(int isUndo) = 0;
  virtual void Redo() = 0;
  virtual int Size() { return 1; }
  virtual void EndHold() {}
  virtual MSTR Description() { return L"RestoreObj"; }
};

class Hold {
public:
  Hold();
  ~Hold();
  void Begin();
  int Holding() const;
  // Takes ownership; without an open hold the record is deleted at once.
  void Put(RestoreObj* rec);
  void Accept(const MCHAR* name);
  // Rolls back with Restore(0), newest first, and deletes the records.
  void Cancel();
  void Suspend();
  void Resume();
  int IsSuspended() const;

  // Drivers of the host's undo and redo commands.
  bool Undo();
  bool Redo();
  int UndoStepCount() const;
  int RedoStepCount() const;
  MSTR UndoStepName(int i) const;  // 0 = newest
  void Reset();

private:
  struct Step {
    MSTR name;
    std::vector<std::unique_ptr<RestoreObj>> records;
  };
  int depth_ = 0;
  int suspended_ = 0;
  std::vector<std::unique_ptr<RestoreObj>> open_;
  std::vector<Step> undo_;
  std::vector<Step> redo_;
};

extern Hold theHold;
