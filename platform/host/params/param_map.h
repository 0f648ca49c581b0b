// Automatic parameter dialogs: one headless dialog per rollout of a block,
// whose controls show the block's values and write the user's edits back.
#pragma once

#include "platform/host/params/param_block.h"
#include "platform/win/win_dialog.h"

class IParamMap2;

class ParamMap2UserDlgProc {
public:
  virtual ~ParamMap2UserDlgProc() = default;
  virtual INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) = 0;
  virtual void DeleteThis() {}
  virtual void Update(TimeValue) {}
};

class IParamMap2 {
public:
  IParamMap2(IParamBlock2* pb, const RolloutDef& rollout);
  ~IParamMap2();
  IParamMap2(const IParamMap2&) = delete;
  IParamMap2& operator=(const IParamMap2&) = delete;

  HWND GetHWnd() const { return hwnd_; }
  IParamBlock2* GetParamBlock() const { return pb_; }
  int GetMapIndex() const { return map_; }
  // The new procedure receives WM_INITDIALOG at once, as the dialog already exists.
  void SetUserDlgProc(ParamMap2UserDlgProc* proc);
  ParamMap2UserDlgProc* GetUserDlgProc() const { return user_; }
  // Shows every parameter's current value in its control.
  void Invalidate();
  void UpdateControl(ParamID id);
  void BlockDeleted() { pb_ = nullptr; }

private:
  INT_PTR Handle(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void Commit(const ParamDef& d, int ctrlId, WORD code);

  IParamBlock2* pb_;
  int map_;
  HWND hwnd_ = nullptr;
  ParamMap2UserDlgProc* user_ = nullptr;
};

// Builds the dialog of one rollout of a block.
IParamMap2* CreateCPParamMap2(int map, IParamBlock2* pb, const RolloutDef& rollout);
void DestroyCPParamMap2(IParamMap2* map);
