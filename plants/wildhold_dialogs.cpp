/*
 * Binds the plant object's rollouts to the object being edited and routes their button clicks to
 * it. OpenEditState stores the object in a file-level pointer and in TimeDlgProc, installs the two
 * user dialog procedures on the main and Time param maps, and adds the Paint and Brush Settings
 * pages once, with the object as their parameter. CloseEditState and ForgetEditedObject clear
 * those pointers, and ForgetEditedObject also removes the pages. Status text reaches the main
 * rollout through EditedRollout, so it is shown only for the edited object.
 */
#include "plants/wildhold_dialogs.h"

#include "plants/aging_calls.h"
#include "plants/paint/paint_rollouts.h"
#include "plants/module_instance.h"
#include "common/wide_format.h"
#include "plants/wildhold_class_desc.h"
#include "plants/wildhold_obj.h"
#include "plants/wildhold_params.h"
#include "platform/host/core/interface.h"

#include <exception>

namespace {

// The object whose rollouts are open, or null. WildholdDlgProc and EditedRollout act only for this
// object.
WildholdObj* gEditedObject = nullptr;
// The handles of the two added pages. A non-null gPaintPage means the pages are up, so
// OpenEditState adds them only once.
HWND gPaintPage = nullptr;
HWND gBrushSettingsPage = nullptr;

// Both pages are added with this same category value.
constexpr int kPaintCategory = 4000;

void Redraw(TimeValue t) {
  if (Interface* ip = GetCOREInterface()) ip->RedrawViews(t);
}

void RemovePaintPages(IObjParam* ip) {
  // ForgetEditedObject passes null here, so the core interface is used instead.
  if (!ip) ip = GetCOREInterface();
  if (ip) {
    if (gBrushSettingsPage) ip->DeleteRollupPage(gBrushSettingsPage);
    if (gPaintPage) ip->DeleteRollupPage(gPaintPage);
  }
  // The handles are cleared even when there is no interface, so a later OpenEditState adds fresh
  // pages.
  gBrushSettingsPage = nullptr;
  gPaintPage = nullptr;
}

// True only for a BN_CLICKED notification from the control with this id.
bool IsButtonClick(UINT msg, WPARAM wParam, int id) {
  return msg == WM_COMMAND && LOWORD(wParam) == id && HIWORD(wParam) == BN_CLICKED;
}

}  // namespace

WildholdDlgProcClass WildholdDlgProc;
TimeDlgProcClass TimeDlgProc;

WildholdObj* EditedObject() { return gEditedObject; }

HWND EditedRollout(WildholdObj* obj, int map) {
  // Null for any object but the edited one, so status text never lands in another object's
  // rollout.
  if (!obj || obj != gEditedObject) return nullptr;
  IParamMap2* pm = WildholdObjClassDesc.GetParamMap(kWildholdParamsId, map);
  return pm ? pm->GetHWnd() : nullptr;
}

INT_PTR WildholdDlgProcClass::DlgProc(TimeValue t, IParamMap2*, HWND, UINT msg, WPARAM wParam, LPARAM) {
  WildholdObj* obj = gEditedObject;
  // WM_INITDIALOG is answered TRUE even with no object, so the dialog still initialises; it just
  // shows no status.
  if (msg == WM_INITDIALOG) {
    if (obj) obj->ShowStatus();
    return TRUE;
  }
  if (!obj) return FALSE;
  const bool measure = IsButtonClick(msg, wParam, IDC_MEASURE_AGAIN);
  // Any message other than a click on one of the two buttons goes back to the host as FALSE.
  if (!measure && !IsButtonClick(msg, wParam, IDC_AGE_BUILDINGS)) return FALSE;
  try {
    if (measure) {
      // measureDirty is set before the call, so the samples stay marked stale even when
      // MeasureSurfaces returns at once because a pass is running or there is no parameter block.
      obj->measureDirty = 1;
      obj->MeasureSurfaces(t);
    } else {
      // The count returned for this object's node is what the status line reports.
      const int n = AgingCalls().ageTargets(obj->FindOwnNode());
      obj->statusText = wh::FormatWide(
          160, L"Aging added to %d object(s): grime, moss and broken glass follow this object's years.", n);
      obj->ShowStatus();
    }
  } catch (const std::exception&) {
    // Out of memory part-way: a measuring pass leaves no samples, so the next plan
    // measures again; aging stops where it got to.
  }
  // The views are redrawn whether the action completed or threw.
  Redraw(t);
  return TRUE;
}

INT_PTR TimeDlgProcClass::DlgProc(TimeValue t, IParamMap2*, HWND hWnd, UINT msg, WPARAM wParam, LPARAM) {
  // This procedure acts for its own bound obj, not for gEditedObject. While it is unbound, every
  // message, WM_INITDIALOG included, goes back to the host.
  if (!obj) return FALSE;
  if (msg == WM_INITDIALOG) {
    SetDlgItemTextW(hWnd, IDC_PLAN_TEXT, obj->planText.c_str());
    return TRUE;
  }
  const bool freeze = IsButtonClick(msg, wParam, IDC_FREEZE);
  if (!freeze && !IsButtonClick(msg, wParam, IDC_REBUILD_PLAN)) return FALSE;
  try {
    if (freeze) obj->FreezeAtFrame(t);
    else obj->RebuildGrowthPlan(t);
  } catch (const std::exception&) {
    // Out of memory part-way: the plan stays marked for the next mesh request.
  }
  // The object may have been re-bound while it worked; show the text of the bound one.
  if (obj) SetDlgItemTextW(hWnd, IDC_PLAN_TEXT, obj->planText.c_str());
  Redraw(t);
  return TRUE;
}

void OpenEditState(WildholdObj* obj, IObjParam* ip) {
  if (!ip) ip = GetCOREInterface();
  gEditedObject = obj;
  TimeDlgProc.obj = obj;
  // Both procedures are global singletons; installing them again for a new object rebinds them
  // only through gEditedObject and TimeDlgProc.obj.
  if (IParamMap2* pm = WildholdObjClassDesc.GetParamMap(kWildholdParamsId, map_main)) pm->SetUserDlgProc(&WildholdDlgProc);
  if (IParamMap2* pm = WildholdObjClassDesc.GetParamMap(kWildholdParamsId, map_time)) pm->SetUserDlgProc(&TimeDlgProc);
  obj->ShowStatus();
  // Pages that are already up stay as they are, with the parameter they were given. Without an
  // interface, no pages are added.
  if (gPaintPage || !ip) return;
  try {
    RegisterPaintRolloutTemplates(ModuleInstance());
  } catch (const std::exception&) {
    // Out of memory: the pages come up empty, as pages without a template do.
  }
  // Both pages receive the same object pointer as their init parameter.
  const LPARAM param = reinterpret_cast<LPARAM>(obj);
  gPaintPage = ip->AddRollupPage(ModuleInstance(), IDD_PAINT, PaintDlgProc, L"Paint", param, 0, kPaintCategory);
  gBrushSettingsPage = ip->AddRollupPage(ModuleInstance(), IDD_BRUSH_SETTINGS, BrushSettingsDlgProc,
                                         L"Brush Settings", param, 0, kPaintCategory);
}

void CloseEditState(WildholdObj* obj) {
  // Each pointer is cleared only if it still names obj, so closing a different object leaves the
  // current binding alone.
  if (gEditedObject == obj) gEditedObject = nullptr;
  if (TimeDlgProc.obj == obj) TimeDlgProc.obj = nullptr;
}

void ForgetEditedObject(WildholdObj* obj) {
  if (gEditedObject == obj) {
    // The pages carry the object as their parameter: they go with it.
    RemovePaintPages(nullptr);
    gEditedObject = nullptr;
  }
  if (TimeDlgProc.obj == obj) TimeDlgProc.obj = nullptr;
}

void WildholdObj::BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) {
  SimpleObject2::BeginEditParams(ip, flags, prev);
  // The descriptor's rollouts are opened first, so OpenEditState finds the maps it installs the
  // procedures on.
  WildholdObjClassDesc.BeginEditParams(ip, this, flags, prev);
  OpenEditState(this, ip);
}

void WildholdObj::EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) {
  // The pages are removed before the descriptor closes its maps, and the pointers are cleared
  // last.
  RemovePaintPages(ip);
  WildholdObjClassDesc.EndEditParams(ip, this, flags, next);
  SimpleObject2::EndEditParams(ip, flags, next);
  CloseEditState(this);
}

std::wstring WildholdObj::StatusShown() const {
  // The mesh failure line comes first, then the over-budget count, then statusText. For example, 3
  // items past the budget and no failure give "3 painted item(s) past the budget, not built" on
  // its own line, followed by the status text.
  std::wstring shown = meshFailure ? meshFailure + std::wstring(L"\n") : std::wstring();
  if (paintedOverBudget > 0)
    shown += wh::FormatWide(128, L"%zu painted item(s) past the budget, not built\n", paintedOverBudget);
  return shown + statusText;
}

void WildholdObj::ShowStatus() {
  // Nothing is shown unless this object's main rollout is open.
  if (HWND h = EditedRollout(this, map_main)) SetDlgItemTextW(h, IDC_STATUS_TEXT, StatusShown().c_str());
}
