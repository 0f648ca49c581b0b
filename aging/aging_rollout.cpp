// The aging modifier's rollout while it is edited, and its dialog procedure.
#include "aging/aging_commands.h"
#include "aging/aging_desc.h"
#include "aging/aging_mod.h"
#include "aging/aging_params.h"
#include "aging/aging_settings.h"
#include "common/wide_format.h"
#include "platform/host/core/interface.h"

#include <exception>

AgingDlgProcClass AgingDlgProc;

void WildholdAgingMod::BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) {
  AgingDesc.BeginEditParams(ip, this, flags, prev);
  AgingDlgProc.mod = this;
  if (IParamMap2* map = pblock ? pblock->GetMap(0) : nullptr) map->SetUserDlgProc(&AgingDlgProc);
  ShowStatus();
}

void WildholdAgingMod::EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) {
  AgingDesc.EndEditParams(ip, this, flags, next);
  if (AgingDlgProc.mod == this) AgingDlgProc.mod = nullptr;
}

INT_PTR AgingDlgProcClass::DlgProc(TimeValue t, IParamMap2*, HWND hWnd, UINT msg, WPARAM wParam, LPARAM) {
  if (msg == WM_INITDIALOG) {
    if (mod) SetDlgItemTextW(hWnd, IDC_AGING_STATUS, mod->status.c_str());
    return TRUE;
  }
  if (msg != WM_COMMAND || LOWORD(wParam) != IDC_APPLY_AGED_MATERIALS || HIWORD(wParam) != BN_CLICKED || !mod)
    return FALSE;
  Interface* ip = GetCOREInterface();
  int applied = 0;
  try {
    // Applying may change the selection: its count is read again for every node.
    for (int i = 0; ip && i < ip->GetSelNodeCount(); ++i) {
      const int channel = mod && mod->pblock ? GrimeChannel(mod->pblock->GetInt(ag_mapChannel, t)) : 0;
      if (ApplyAgedMaterials(ip->GetSelNode(i), channel)) ++applied;
    }
  } catch (const std::exception&) {
    // Out of memory part-way: the count says how far it got.
  }
  SetDlgItemTextW(hWnd, IDC_AGING_STATUS, wh::FormatWide(160, L"Aged materials applied to %d object(s).", applied).c_str());
  if (ip) ip->RedrawViews(t);
  return TRUE;
}
