// The plant object's rollouts while it is edited: the user dialog procedures of
// the main and Time rollouts and the Paint and Brush Settings pages.
#pragma once

#include "platform/host/params/param_map.h"

class WildholdObj;

// Acts for the edited object: MEASURE AGAIN and AGE THE BUILDINGS.
class WildholdDlgProcClass : public ParamMap2UserDlgProc {
public:
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
};

// Acts for the object it is bound to: FREEZE AT THIS FRAME and REBUILD GROWTH PLAN.
class TimeDlgProcClass : public ParamMap2UserDlgProc {
public:
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  WildholdObj* obj = nullptr;
};

extern WildholdDlgProcClass WildholdDlgProc;
extern TimeDlgProcClass TimeDlgProc;

// Binds the rollouts to obj (the object whose rollouts just opened).
void OpenEditState(WildholdObj* obj, IObjParam* ip);
// Unbinds obj from the rollouts when it is the one edited.
void CloseEditState(WildholdObj* obj);
// Leaves no pointer to obj in the edit state or the dialogs (obj is going away).
void ForgetEditedObject(WildholdObj* obj);
// The open rollout dialog of a map of the edited object, or null.
HWND EditedRollout(WildholdObj* obj, int map);
