/*
 * Builds a standalone dialog for one rollout of a parameter block and keeps its controls and the
 * block's values in step. The constructor turns each parameter whose UI belongs to this map into
 * template controls, adds the rollout's extra controls, creates the dialog, registers itself with
 * the block under its map number and then fills the controls. Handle routes command and
 * colour-swatch messages by control id to Commit, which writes a control's value into the block,
 * while UpdateControl and Invalidate copy block values back into controls. Node picks come from an
 * answer set through SetPickNodeAnswer, not from interactive picking.
 */
#include "platform/host/params/param_map.h"

#include "platform/host/controls/color_swatch.h"
#include "platform/host/scene/inode.h"
#include "platform/host/core/interface.h"
#include "platform/win/win_dialog_template.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <string>

namespace {

// Node that the add and pick buttons use; while it is null those buttons do nothing.
INode* gPickAnswer = nullptr;
// The high word of a swatch's change message once its pick is final.
constexpr WORD kSwatchPickFinal = 1;

// Without a core interface, values are read and written at time 0.
TimeValue Now() { return GetCOREInterface() ? GetCOREInterface()->GetTime() : 0; }

// Integers print with %d and floats with %g, so 0.5 shows as "0.5" and 1e7 as "1e+07"; an integer
// edit type on a float parameter reads through GetInt.
std::wstring FormatValue(const ParamDef& d, IParamBlock2* pb) {
  wchar_t buf[64];
  if (d.ui.editType == EDITTYPE_INT || d.type == TYPE_INT)
    std::swprintf(buf, 64, L"%d", pb->GetInt(d.ID, Now()));
  else
    std::swprintf(buf, 64, L"%g", static_cast<double>(pb->GetFloat(d.ID, Now())));
  return buf;
}

}  // namespace

namespace simhost::testcontrol {
void SetPickNodeAnswer(INode* node) { gPickAnswer = node; }
}  // namespace simhost::testcontrol

// Labels get control id 0, which Handle skips, so clicking a label never reaches Commit.
IParamMap2::IParamMap2(IParamBlock2* pb, const RolloutDef& rollout) : pb_(pb), map_(rollout.map) {
  simwin::DialogTemplate tmpl;
  tmpl.resourceId = rollout.dialogId;
  tmpl.title = rollout.title;
  tmpl.width = rollout.width;
  tmpl.height = rollout.height;
  const ParamBlockDesc2* desc = pb->GetDesc();
  for (int i = 0; i < desc->Count(); ++i) {
    const ParamDef& d = desc->GetParamDefByIndex(i);
    if (d.ui.map != map_ || d.ui.kind == TYPE_NONE) continue;
    switch (d.ui.kind) {
      case TYPE_SPINNER:
        tmpl.controls.push_back({0, L"STATIC", d.ui.label});
        tmpl.controls.push_back({d.ui.ctrlIds[0], L"EDIT", L""});
        tmpl.controls.push_back({d.ui.ctrlIds[1], L"SPINNER", L""});
        break;
      case TYPE_INT_COMBOBOX:
        tmpl.controls.push_back({0, L"STATIC", d.ui.label});
        tmpl.controls.push_back({d.ui.ctrlIds[0], L"COMBOBOX", L""});
        break;
      case TYPE_SINGLECHECKBOX:
        tmpl.controls.push_back({d.ui.ctrlIds[0], L"CHECKBOX", d.ui.label});
        break;
      case TYPE_NODELISTBOX:
        tmpl.controls.push_back({0, L"STATIC", d.ui.label});
        tmpl.controls.push_back({d.ui.ctrlIds[0], L"LISTBOX", L""});
        tmpl.controls.push_back({d.ui.ctrlIds[1], L"BUTTON", L"ADD"});
        tmpl.controls.push_back({d.ui.ctrlIds[2], L"BUTTON", L"REMOVE"});
        break;
      case TYPE_PICKNODEBUTTON:
        tmpl.controls.push_back({d.ui.ctrlIds[0], L"BUTTON", L"None"});
        break;
      case TYPE_COLORSWATCH:
        tmpl.controls.push_back({0, L"STATIC", d.ui.label});
        tmpl.controls.push_back({d.ui.ctrlIds[0], L"ColorSwatch", L""});
        break;
      default:
        break;
    }
  }
  for (const ControlTemplateRef& c : rollout.extraControls) tmpl.controls.push_back({c.id, c.className, c.text});
  // Like the host's own pages, a parameter map's dialog stands alone here.
  hwnd_ = simwin::CreateDialogFromTemplate(
      tmpl, nullptr,
      [this](HWND h, UINT m, WPARAM w, LPARAM l) { return Handle(h, m, w, l); }, 0);
  // The block can then find this map by its number; Invalidate fills every control from the
  // current values.
  pb_->SetMap(this, map_);
  Invalidate();
}

// The block's link is cleared only if it still names this map, so a newer map for the same number
// stays hooked. The user procedure is dropped before DestroyWindow so messages sent during
// destruction are not passed to it.
IParamMap2::~IParamMap2() {
  if (pb_ && pb_->GetMap(map_) == this) pb_->SetMap(nullptr, map_);
  HWND h = hwnd_;
  hwnd_ = nullptr;
  user_ = nullptr;
  if (h) DestroyWindow(h);
}

// Handle never forwards WM_INITDIALOG, so a procedure set after creation receives it here once the
// dialog exists.
void IParamMap2::SetUserDlgProc(ParamMap2UserDlgProc* proc) {
  user_ = proc;
  if (user_ && hwnd_) user_->DlgProc(Now(), this, hwnd_, WM_INITDIALOG, 0, 0);
}

void IParamMap2::Invalidate() {
  if (!pb_) return;
  const ParamBlockDesc2* desc = pb_->GetDesc();
  for (int i = 0; i < desc->Count(); ++i) {
    const ParamDef& d = desc->GetParamDefByIndex(i);
    if (d.ui.map == map_) UpdateControl(d.ID);
  }
}

// Combo items are added only while the combo is empty, so repeated updates do not duplicate them;
// the integer value is used as the selection index. The node list is rebuilt from scratch each
// time.
void IParamMap2::UpdateControl(ParamID id) {
  if (!pb_ || !hwnd_) return;
  const ParamDef* d = pb_->GetDesc()->FindParam(id);
  if (!d || d->ui.map != map_) return;
  switch (d->ui.kind) {
    case TYPE_SPINNER:
      SetDlgItemTextW(hwnd_, d->ui.ctrlIds[0], FormatValue(*d, pb_).c_str());
      break;
    case TYPE_INT_COMBOBOX: {
      HWND combo = GetDlgItem(hwnd_, d->ui.ctrlIds[0]);
      if (SendMessageW(combo, CB_GETCOUNT, 0, 0) == 0)
        for (const std::wstring& item : d->ui.items)
          SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
      SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(pb_->GetInt(id, Now())), 0);
      break;
    }
    case TYPE_SINGLECHECKBOX:
      CheckDlgButton(hwnd_, d->ui.ctrlIds[0], pb_->GetInt(id, Now()) ? BST_CHECKED : BST_UNCHECKED);
      break;
    case TYPE_NODELISTBOX: {
      HWND list = GetDlgItem(hwnd_, d->ui.ctrlIds[0]);
      SendMessageW(list, LB_RESETCONTENT, 0, 0);
      for (int k = 0; k < pb_->Count(id); ++k) {
        INode* n = pb_->GetINode(id, Now(), k);
        const wchar_t* name = n ? n->GetName() : L"<deleted>";
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
      }
      break;
    }
    case TYPE_PICKNODEBUTTON: {
      INode* n = pb_->GetINode(id, Now());
      SetDlgItemTextW(hwnd_, d->ui.ctrlIds[0], n ? n->GetName() : L"None");
      break;
    }
    case TYPE_COLORSWATCH:
      if (IColorSwatch* swatch = GetIColorSwatch(GetDlgItem(hwnd_, d->ui.ctrlIds[0]))) {
        swatch->SetAColor(pb_->GetAColor(id, Now()), FALSE);
        ReleaseIColorSwatch(swatch);
      }
      break;
    default:
      break;
  }
}

// Each control kind acts on one notification only: spinner edits on losing focus, combos on a
// selection change, buttons on a click, swatches on a final pick.
void IParamMap2::Commit(const ParamDef& d, int ctrlId, WORD code) {
  const TimeValue t = Now();
  switch (d.ui.kind) {
    case TYPE_SPINNER: {
      if (ctrlId != d.ui.ctrlIds[0] || code != EN_KILLFOCUS) return;
      wchar_t buf[128];
      GetDlgItemTextW(hwnd_, ctrlId, buf, 128);
      wchar_t* end = nullptr;
      const double v = std::wcstod(buf, &end);
      // For example, "abc" leaves end at buf, so the field just shows the stored value again.
      if (end == buf || std::isnan(v)) {
        UpdateControl(d.ID);  // not a number: the field shows the value again
        return;
      }
      // Typed numbers may lie beyond what the parameter's type holds: bring
      // them within it before converting, and let the block clamp to the range.
      if (d.type == TYPE_INT)
        pb_->SetValue(d.ID, t, static_cast<int>(std::clamp(v, double{INT_MIN}, double{INT_MAX})));
      else
        pb_->SetValue(d.ID, t, static_cast<float>(std::clamp(v, -double{FLT_MAX}, double{FLT_MAX})));
      // Shows the value as stored after clamping, not as typed.
      UpdateControl(d.ID);
      return;
    }
    case TYPE_INT_COMBOBOX: {
      if (ctrlId != d.ui.ctrlIds[0] || code != CBN_SELCHANGE) return;
      const LRESULT sel = SendMessageW(GetDlgItem(hwnd_, ctrlId), CB_GETCURSEL, 0, 0);
      // With no selection CB_GETCURSEL returns CB_ERR (-1), so nothing is stored.
      if (sel >= 0) pb_->SetValue(d.ID, t, static_cast<int>(sel));
      return;
    }
    case TYPE_SINGLECHECKBOX:
      if (ctrlId == d.ui.ctrlIds[0] && code == BN_CLICKED)
        pb_->SetValue(d.ID, t, IsDlgButtonChecked(hwnd_, ctrlId) == BST_CHECKED ? 1 : 0);
      return;
    case TYPE_NODELISTBOX:
      if (code != BN_CLICKED) return;
      // The add button appends the answer node unless it is already listed. The remove button
      // deletes the selected row, and nothing happens when no row is selected.
      if (ctrlId == d.ui.ctrlIds[1] && gPickAnswer) {
        for (int k = 0; k < pb_->Count(d.ID); ++k)
          if (pb_->GetINode(d.ID, t, k) == gPickAnswer) return;  // already listed
        INode* n = gPickAnswer;
        pb_->Append(d.ID, 1, &n);
      } else if (ctrlId == d.ui.ctrlIds[2]) {
        const LRESULT sel = SendMessageW(GetDlgItem(hwnd_, d.ui.ctrlIds[0]), LB_GETCURSEL, 0, 0);
        if (sel >= 0) pb_->Delete(d.ID, static_cast<int>(sel), 1);
      }
      return;
    case TYPE_PICKNODEBUTTON:
      if (ctrlId == d.ui.ctrlIds[0] && code == BN_CLICKED && gPickAnswer) pb_->SetValue(d.ID, t, gPickAnswer);
      return;
    case TYPE_COLORSWATCH:
      // Only the final colour of a pick is kept (and recorded for undo).
      if (ctrlId != d.ui.ctrlIds[0] || code != kSwatchPickFinal) return;
      if (IColorSwatch* swatch = GetIColorSwatch(GetDlgItem(hwnd_, ctrlId))) {
        const AColor c = swatch->GetAColor();
        ReleaseIColorSwatch(swatch);
        pb_->SetValue(d.ID, t, c);
      }
      return;
    default:
      return;
  }
}

INT_PTR IParamMap2::Handle(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // A control id is matched against every parameter on this map; the break only stops the scan of
  // one parameter's ids, so parameters sharing an id each get Commit.
  if ((msg == WM_COMMAND || msg == CC_COLOR_CHANGE) && pb_) {
    const int id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    const ParamBlockDesc2* desc = pb_->GetDesc();
    for (int i = 0; i < desc->Count(); ++i) {
      const ParamDef& d = desc->GetParamDefByIndex(i);
      if (d.ui.map != map_) continue;
      for (int c : d.ui.ctrlIds)
        if (c != 0 && c == id) {
          Commit(d, id, code);
          break;
        }
    }
  }
  // The user procedure sees every message after the block is updated, and its result becomes the
  // dialog's answer.
  if (user_ && msg != WM_INITDIALOG) return user_->DlgProc(Now(), this, hWnd, msg, wParam, lParam);
  return FALSE;
}

IParamMap2* CreateCPParamMap2(int, IParamBlock2* pb, const RolloutDef& rollout) {
  // With no block, no dialog is made.
  return pb ? new IParamMap2(pb, rollout) : nullptr;
}

// Deleting runs the destructor, which unlinks the map from its block and destroys the window.
void DestroyCPParamMap2(IParamMap2* map) { delete map; }
