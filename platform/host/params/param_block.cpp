/*
 * Parameter blocks keep one Slot per parameter id, first filled from the descriptor's defaults; a
 * slot holds a plain value, time-sorted keys when animated, or a tab of values. Nodes and texture
 * maps are kept as host references in refSlots_, and the slot holds only the reference index, or
 * -1 for none. The setters check the stored type through Find, write through Store or by
 * relinking, then call Changed to reach the accessor, the dependents and the parameter map's
 * control. Undo records hold a weak link to the block's alive_ token and do nothing once the block
 * is gone.
 */
#include "platform/host/params/param_block.h"

#include "platform/host/undo/hold.h"
#include "platform/host/scene/inode.h"
#include "platform/host/core/interface.h"
#include "platform/host/params/param_map.h"
#include "platform/host/materials/texmap.h"
#include "platform/host/render/bitmap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

ParamType2 BaseType(ParamType2 t) { return static_cast<ParamType2>(t & ~TYPE_TAB); }
bool IsTab(ParamType2 t) { return (t & TYPE_TAB) != 0; }
bool IsFloatLike(ParamType2 t) {
  return t == TYPE_FLOAT || t == TYPE_ANGLE || t == TYPE_PCNT_FRAC || t == TYPE_WORLD;
}
bool IsIntLike(ParamType2 t) { return t == TYPE_INT || t == TYPE_BOOL; }
bool IsColour(ParamType2 t) { return t == TYPE_RGBA || t == TYPE_COLOR || t == TYPE_FRGBA; }
// Values that are references held by the block.
bool IsReference(ParamType2 t) { return t == TYPE_INODE || t == TYPE_TEXMAP; }

// Both the float and the point members are interpolated whatever the type, so one routine serves
// floats, points and colours. Only TYPE_INT interpolates its int, rounded to nearest: 2 to 5 at
// u=0.5 gives 3.5, which rounds to 4. Every other member is taken from a.
PB2Value Lerp(ParamType2 t, const PB2Value& a, const PB2Value& b, float u) {
  PB2Value r = a;
  r.f = a.f + (b.f - a.f) * u;
  r.p = a.p + (b.p - a.p) * u;
  if (t == TYPE_INT)
    r.i = static_cast<int>(std::lround(static_cast<double>(a.i) + (static_cast<double>(b.i) - a.i) * u));
  return r;
}

}  // namespace

// Undo record of one parameter: the whole stored state before and after.
class ParamRestore : public RestoreObj {
public:
  // The record keeps only a weak reference to the block's alive_ token, so it can later tell
  // whether the block still exists without keeping it alive.
  ParamRestore(IParamBlock2* pb, ParamID id, IParamBlock2::Slot before)
      : pb_(pb), alive_(pb->alive_), id_(id), before_(std::move(before)) {}
  void Restore(int isUndo) override {
    if (alive_.expired()) return;  // the block is gone: nothing to restore
    // Capturing the present slot on undo gives Redo the state to put back. A restore that is not
    // an undo leaves after_ as it was.
    if (isUndo) after_ = pb_->slots_[id_];
    // SetSlotState replaces the whole slot, keys and tab included, and runs Changed so that
    // accessors, dependents and controls see the restored value.
    pb_->SetSlotState(id_, before_);
  }
  void Redo() override {
    if (!alive_.expired()) pb_->SetSlotState(id_, after_);
  }
  MSTR Description() override { return L"Parameter change"; }

private:
  IParamBlock2* pb_;
  std::weak_ptr<bool> alive_;
  ParamID id_;
  IParamBlock2::Slot before_;
  IParamBlock2::Slot after_;
};

// Undo record of a node value: the nodes before and after, by handle, so that a
// node deleted since reads as none rather than as freed memory.
class NodeParamRestore : public RestoreObj {
public:
  NodeParamRestore(IParamBlock2* pb, ParamID id, int tabIndex, INode* before, INode* after)
      : pb_(pb), alive_(pb->alive_), id_(id), tabIndex_(tabIndex), before_(HandleOf(before)), after_(HandleOf(after)) {}
  void Restore(int) override { Set(before_); }
  void Redo() override { Set(after_); }
  MSTR Description() override { return L"Node parameter change"; }

private:
  static ULONG HandleOf(INode* n) { return n ? n->GetHandle() : kNone; }
  // Looks the node up by handle in the current interface and writes it through SetValue, which
  // relinks the reference and calls Changed. The none handle, or having no interface, leaves the
  // parameter empty.
  void Set(ULONG handle) {
    if (alive_.expired()) return;
    Interface* ip = GetCOREInterface();
    INode* node = (handle == kNone || !ip) ? nullptr : ip->GetINodeByHandle(handle);
    pb_->SetValue(id_, ip ? ip->GetTime() : 0, node, tabIndex_);
  }
  // The handle recorded when there was no node.
  static constexpr ULONG kNone = 0xFFFFFFFFu;
  IParamBlock2* pb_;
  std::weak_ptr<bool> alive_;
  ParamID id_;
  int tabIndex_;
  ULONG before_, after_;
};

// Both the float and the int bounds are set, so one range serves either setter. The int bounds
// truncate toward zero: 0.5..2.9 gives ints 0..2.
ParamDef& ParamDef::Range(float lo, float hi) {
  hasRange = true;
  range_low.f = lo;
  range_high.f = hi;
  range_low.i = static_cast<int>(lo);
  range_high.i = static_cast<int>(hi);
  return *this;
}

ParamDef& ParamDef::Range(int lo, int hi) {
  hasRange = true;
  range_low.i = lo;
  range_high.i = hi;
  range_low.f = static_cast<float>(lo);
  range_high.f = static_cast<float>(hi);
  return *this;
}

// Each UI builder sets the control kind, the parameter map number the control belongs to and its
// control ids. A null label becomes empty, and the def is returned so calls can chain.
ParamDef& ParamDef::Spinner(int map, EditSpinnerType editKind, int editId, int spinId, float scl, const wchar_t* label) {
  ui.kind = TYPE_SPINNER;
  ui.map = map;
  ui.editType = editKind;
  ui.ctrlIds[0] = editId;
  ui.ctrlIds[1] = spinId;
  ui.scale = scl;
  ui.label = label ? label : L"";
  return *this;
}

ParamDef& ParamDef::ComboBox(int map, int comboId, std::vector<std::wstring> items, const wchar_t* label) {
  ui.kind = TYPE_INT_COMBOBOX;
  ui.map = map;
  ui.ctrlIds[0] = comboId;
  ui.items = std::move(items);
  ui.label = label ? label : L"";
  return *this;
}

ParamDef& ParamDef::CheckBox(int map, int checkId, const wchar_t* label) {
  ui.kind = TYPE_SINGLECHECKBOX;
  ui.map = map;
  ui.ctrlIds[0] = checkId;
  ui.label = label ? label : L"";
  return *this;
}

ParamDef& ParamDef::NodeList(int map, int listId, int addId, int removeId, const wchar_t* label) {
  ui.kind = TYPE_NODELISTBOX;
  ui.map = map;
  ui.ctrlIds[0] = listId;
  ui.ctrlIds[1] = addId;
  ui.ctrlIds[2] = removeId;
  ui.label = label ? label : L"";
  return *this;
}

ParamDef& ParamDef::PickNode(int map, int buttonId, const wchar_t* prompt) {
  ui.kind = TYPE_PICKNODEBUTTON;
  ui.map = map;
  ui.ctrlIds[0] = buttonId;
  ui.prompt = prompt ? prompt : L"";
  return *this;
}

ParamDef& ParamDef::ColorSwatch(int map, int swatchId, const wchar_t* label) {
  ui.kind = TYPE_COLORSWATCH;
  ui.map = map;
  ui.ctrlIds[0] = swatchId;
  ui.label = label ? label : L"";
  return *this;
}

// Registers with the owning class descriptor when one is given. The reservation means the
// references returned by AddParam are not moved while a descriptor's first 64 parameters are
// added.
ParamBlockDesc2::ParamBlockDesc2(BlockID id, const wchar_t* intName, int, ClassDesc2* owner, int f, int refNo)
    : ID(id), int_name(intName ? intName : L""), cd(owner), flags(f), ref_no(refNo) {
  params_.reserve(64);
  if (owner) owner->AddParamBlockDesc(this);
}

ParamDef& ParamBlockDesc2::AddParam(ParamID id, const wchar_t* intName, ParamType2 type, int f) {
  ParamDef d;
  d.ID = id;
  d.int_name = intName ? intName : L"";
  d.type = type;
  d.flags = f;
  // Node and map parameters start at -1, meaning no reference slot, because 0 would name the first
  // linked reference.
  d.def.i = IsReference(BaseType(type)) ? -1 : 0;
  params_.push_back(std::move(d));
  return params_.back();
}

RolloutDef& ParamBlockDesc2::AddRollout(int map, int dialogId, const wchar_t* title, int width, int height) {
  RolloutDef r;
  r.map = map;
  r.dialogId = dialogId;
  r.title = title ? title : L"";
  r.width = width;
  r.height = height;
  rollouts_.push_back(std::move(r));
  return rollouts_.back();
}

// Linear search in definition order; an unknown id gives -1.
int ParamBlockDesc2::IDtoIndex(ParamID id) const {
  for (std::size_t i = 0; i < params_.size(); ++i)
    if (params_[i].ID == id) return static_cast<int>(i);
  return -1;
}

const ParamDef* ParamBlockDesc2::FindParam(ParamID id) const {
  const int i = IDtoIndex(id);
  return i < 0 ? nullptr : &params_[static_cast<std::size_t>(i)];
}

// Every parameter has a slot holding its default before anything reads it.
IParamBlock2::IParamBlock2(ParamBlockDesc2* desc, ReferenceMaker* owner) : desc_(desc), owner_(owner) {
  ResetAll();
}

IParamBlock2::~IParamBlock2() {
  // Attached parameter maps are told before any reference is released.
  for (auto& [map, pm] : maps_)
    if (pm) pm->BlockDeleted();
  // Nodes belong to the scene: unlinking them never deletes them. Texture maps
  // belong to their blocks unless something else references them too.
  for (int i = 0; i < NumRefs(); ++i)
    if (refSlots_[static_cast<std::size_t>(i)]) UnlinkNode(i);
}

// Each slot is replaced by a fresh one holding the default, which drops keys and tab entries. The
// reference slots themselves are left as they are.
void IParamBlock2::ResetAll() {
  for (int i = 0; i < desc_->Count(); ++i) {
    const ParamDef& d = desc_->GetParamDefByIndex(i);
    Slot s;
    s.value = d.def;
    slots_[d.ID] = s;
  }
}

ParamID IParamBlock2::IndextoID(int index) const {
  // An index out of range gives the id -1 cast to ParamID.
  return (index >= 0 && index < NumParams()) ? desc_->GetParamDefByIndex(index).ID : static_cast<ParamID>(-1);
}

const ParamDef& IParamBlock2::GetParamDef(ParamID id) const {
  // An unknown id gets a static default ParamDef instead of a null reference, so its type is
  // whatever a default ParamDef holds.
  static const ParamDef none;
  const ParamDef* d = desc_->FindParam(id);
  return d ? *d : none;
}

ParamType2 IParamBlock2::GetParameterType(ParamID id) const { return GetParamDef(id).type; }

// A slot is returned only when the stored base type fits the requested one. Float reads accept
// angle, percent and world; int reads accept bool; point reads accept RGBA; colour reads accept
// all three colour types. Otherwise the base types must match exactly. Tab and non-tab parameters
// both pass, so callers check IsTab themselves.
IParamBlock2::Slot* IParamBlock2::Find(ParamID id, ParamType2 base, const ParamDef** def) {
  const ParamDef* d = desc_->FindParam(id);
  if (!d) return nullptr;
  const ParamType2 b = BaseType(d->type);
  const bool ok = (base == TYPE_FLOAT && IsFloatLike(b)) || (base == TYPE_INT && IsIntLike(b)) ||
                  (base == TYPE_POINT3 && (b == TYPE_POINT3 || b == TYPE_RGBA)) || (base == TYPE_RGBA && IsColour(b)) ||
                  (base == b);
  if (!ok) return nullptr;
  *def = d;
  return &slots_[id];
}

PB2Value IParamBlock2::ValueAt(const ParamDef& def, const Slot& s, TimeValue t, Interval& valid) const {
  if (s.keys.size() < 2) {
    valid &= FOREVER;
    return s.keys.empty() ? s.value : s.keys.front().second;
  }
  Interval instant;
  instant.SetInstant(t);
  valid &= instant;
  if (t <= s.keys.front().first) return s.keys.front().second;
  if (t >= s.keys.back().first) return s.keys.back().second;
  for (std::size_t k = 1; k < s.keys.size(); ++k) {
    // The first key at or after t closes the span, so a t equal to that key gives u=1 and exactly
    // its value.
    if (t > s.keys[k].first) continue;
    const auto& [t0, v0] = s.keys[k - 1];
    const auto& [t1, v1] = s.keys[k];
    // Keys may lie further apart than an int can count.
    const int64_t span = static_cast<int64_t>(t1) - t0;
    const float u = static_cast<float>(static_cast<int64_t>(t) - t0) / static_cast<float>(span);
    return Lerp(BaseType(def.type), v0, v1, u);
  }
  return s.keys.back().second;
}

// Float tabs are refused. The accessor may rewrite the value after interpolation, and it is given
// tab index 0.
BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, float& v, Interval& valid, int tabIndex) {
  const ParamDef* d = nullptr;
  Slot* s = Find(id, TYPE_FLOAT, &d);
  if (!s || IsTab(d->type)) return FALSE;
  (void)tabIndex;
  PB2Value pv = ValueAt(*d, *s, t, valid);
  if (d->accessor) d->accessor->Get(pv, owner_, id, 0, t, valid);
  v = pv.f;
  return TRUE;
}

BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, int& v, Interval& valid, int tabIndex) {
  const ParamDef* d = nullptr;
  Slot* s = Find(id, TYPE_INT, &d);
  if (!s) return FALSE;
  PB2Value pv;
  // Tab entries are read directly, without keys or interpolation. An index outside the tab fails
  // before the accessor is called.
  if (IsTab(d->type)) {
    if (tabIndex < 0 || tabIndex >= static_cast<int>(s->tab.size())) return FALSE;
    pv = s->tab[static_cast<std::size_t>(tabIndex)];
  } else {
    pv = ValueAt(*d, *s, t, valid);
  }
  if (d->accessor) d->accessor->Get(pv, owner_, id, tabIndex, t, valid);
  v = pv.i;
  return TRUE;
}

BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, Point3& v, Interval& valid, int) {
  const ParamDef* d = nullptr;
  Slot* s = Find(id, TYPE_POINT3, &d);
  if (!s || IsTab(d->type)) return FALSE;
  v = ValueAt(*d, *s, t, valid).p;
  return TRUE;
}

// The slot value is an index into refSlots_. A value of -1, or an index past the end, reads as a
// null node while the call still returns TRUE.
BOOL IParamBlock2::GetValue(ParamID id, TimeValue, INode*& v, Interval& valid, int tabIndex) {
  const ParamDef* d = nullptr;
  Slot* s = Find(id, TYPE_INODE, &d);
  v = nullptr;
  if (!s) return FALSE;
  valid &= FOREVER;
  const PB2Value* pv = &s->value;
  if (IsTab(d->type)) {
    if (tabIndex < 0 || tabIndex >= static_cast<int>(s->tab.size())) return FALSE;
    pv = &s->tab[static_cast<std::size_t>(tabIndex)];
  }
  if (pv->i >= 0 && pv->i < static_cast<int>(refSlots_.size()))
    v = static_cast<INode*>(refSlots_[static_cast<std::size_t>(pv->i)]);
  return TRUE;
}

// When undo is holding, the whole slot is recorded before the write. The write then takes one of
// four forms: a tab entry; a key at t in animate mode for animatable parameters; a shift of every
// key when the value is already animated but animate mode is off; or the plain value.
void IParamBlock2::Store(ParamID id, const ParamDef& def, TimeValue t, PB2Value v, int tabIndex) {
  Slot& s = slots_[id];
  if (theHold.Holding()) theHold.Put(new ParamRestore(this, id, s));
  if (IsTab(def.type)) {
    // Callers check tabIndex before Store: the float setter and SetPlain refuse tabs, and the int
    // setter tests the range.
    s.tab[static_cast<std::size_t>(tabIndex)] = v;
  } else if ((def.flags & P_ANIMATABLE) && Animating()) {
    // The first key set away from frame 0 also pins the old value at 0, so the animation starts
    // from what was there. Setting 5 at t=100 over a plain 2 gives the keys (0,2) and (100,5).
    if (s.keys.empty() && t != 0) s.keys.emplace_back(0, s.value);
    // Keys stay sorted by time. A key already at t is overwritten; otherwise the new key goes
    // before the first later key.
    auto it = std::find_if(s.keys.begin(), s.keys.end(), [&](const auto& k) { return k.first >= t; });
    if (it != s.keys.end() && it->first == t) it->second = v;
    else s.keys.insert(it, {t, v});
  } else if (!s.keys.empty()) {
    // Outside animate mode an animated value moves as a whole: the key at t
    // is replaced, otherwise every key shifts by the change at t.
    auto it = std::find_if(s.keys.begin(), s.keys.end(), [&](const auto& k) { return k.first == t; });
    if (it != s.keys.end()) {
      it->second = v;
    } else {
      Interval ignore = FOREVER;
      const PB2Value now = ValueAt(def, s, t, ignore);
      // Shifted keys stay within the range, as every value the block holds does.
      for (auto& k : s.keys) {
        // Every member shifts by the same difference. For example, keys 0 and 10 read 5 halfway
        // between them; setting 8 there adds 3 and gives the keys 3 and 13.
        k.second.f += v.f - now.f;
        k.second.i += v.i - now.i;
        k.second.p += v.p - now.p;
        if (def.hasRange) {
          k.second.f = std::clamp(k.second.f, def.range_low.f, def.range_high.f);
          k.second.i = std::clamp(k.second.i, def.range_low.i, def.range_high.i);
        }
      }
    }
  } else {
    s.value = v;
  }
}

// Runs after each write. It passes the value now at t, or the tab entry, to the accessor's Set,
// notifies dependents with REFMSG_CHANGE, and refreshes the control in the parameter map
// registered under the definition's map number.
void IParamBlock2::Changed(ParamID id, const ParamDef& def, int tabIndex, TimeValue t) {
  if (def.accessor) {
    Interval ignore = FOREVER;
    Slot& s = slots_[id];
    // An undone or redone tab may no longer hold the item: the accessor then gets an empty value.
    PB2Value v;
    if (!IsTab(def.type)) v = ValueAt(def, s, t, ignore);
    else if (tabIndex >= 0 && tabIndex < static_cast<int>(s.tab.size())) v = s.tab[static_cast<std::size_t>(tabIndex)];
    def.accessor->Set(v, owner_, id, tabIndex, t);
  }
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  auto m = maps_.find(def.ui.map);
  if (m != maps_.end() && m->second) m->second->UpdateControl(id);
}

BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, float v, int tabIndex) {
  const ParamDef* d = nullptr;
  Slot* s = Find(id, TYPE_FLOAT, &d);
  if (!s || IsTab(d->type)) return FALSE;
  if (d->hasRange) v = std::clamp(v, d->range_low.f, d->range_high.f);
  // A NaN passes through the clamp unchanged, so it is replaced afterwards: by the low end of the
  // range, or by the default when there is no range.
  if (std::isnan(v)) v = d->hasRange ? d->range_low.f : d->def.f;
  PB2Value pv;
  pv.f = v;
  Store(id, *d, t, pv, tabIndex);
  Changed(id, *d, 0, t);
  return TRUE;
}

BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, int v, int tabIndex) {
  const ParamDef* d = nullptr;
  Slot* s = Find(id, TYPE_INT, &d);
  if (!s) {
    // An int written into a float parameter is converted, as the host does.
    if (desc_->FindParam(id) && IsFloatLike(BaseType(desc_->FindParam(id)->type)))
      return SetValue(id, t, static_cast<float>(v), tabIndex);
    return FALSE;
  }
  if (IsTab(d->type) && (tabIndex < 0 || tabIndex >= static_cast<int>(s->tab.size()))) return FALSE;
  // Booleans are stored as 0 or 1, so 7 is stored as 1.
  if (d->type == TYPE_BOOL) v = v != 0 ? 1 : 0;
  if (d->hasRange) v = std::clamp(v, d->range_low.i, d->range_high.i);
  PB2Value pv;
  pv.i = v;
  // The float member follows the int, so key shifts keep both members in step.
  pv.f = static_cast<float>(v);
  Store(id, *d, t, pv, tabIndex);
  Changed(id, *d, tabIndex, t);
  return TRUE;
}

// The shared path for non-tab setters. The make callback builds the value from the stored base
// type, which lets the colour setter tell FRGBA apart from the other colour types.
BOOL IParamBlock2::SetPlain(ParamID id, TimeValue t, ParamType2 base, const std::function<PB2Value(ParamType2)>& make,
                            int tabIndex) {
  const ParamDef* d = nullptr;
  Slot* s = Find(id, base, &d);
  if (!s || IsTab(d->type)) return FALSE;
  Store(id, *d, t, make(BaseType(d->type)), tabIndex);
  Changed(id, *d, 0, t);
  return TRUE;
}

BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, const Point3& v, int tabIndex) {
  // Because Find lets point writes reach RGBA parameters, this setter can also store a colour's
  // RGB part.
  return SetPlain(id, t, TYPE_POINT3, [&](ParamType2) {
    PB2Value pv;
    pv.p = v;
    return pv;
  }, tabIndex);
}

int IParamBlock2::LinkNode(INode* node) { return LinkTarget(node, false); }

// The first empty reference slot is reused before the vector grows. The owned flag marks
// references that unlinking may delete when nothing else refers to them, such as texture maps;
// nodes are linked with owned false.
int IParamBlock2::LinkTarget(ReferenceTarget* target, bool owned) {
  if (!target) return -1;
  // A refused link (it would close a reference loop) leaves the value empty
  // and its slot free, so that no later link shares it.
  for (std::size_t i = 0; i < refSlots_.size(); ++i) {
    if (refSlots_[i]) continue;
    if (ReplaceReference(static_cast<int>(i), target, FALSE) != REF_SUCCEED) return -1;
    refOwned_[i] = owned;
    return static_cast<int>(i);
  }
  // When the append is refused, both vectors are shrunk again so refSlots_ and refOwned_ keep the
  // same length.
  refSlots_.push_back(nullptr);
  refOwned_.push_back(owned);
  const int slot = static_cast<int>(refSlots_.size()) - 1;
  if (ReplaceReference(slot, target, FALSE) == REF_SUCCEED) return slot;
  refSlots_.pop_back();
  refOwned_.pop_back();
  return -1;
}

// An index that is out of range, including -1, or a slot that is already empty, does nothing.
void IParamBlock2::UnlinkNode(int ref) {
  if (ref >= 0 && ref < static_cast<int>(refSlots_.size()) && refSlots_[static_cast<std::size_t>(ref)])
    ReplaceReference(ref, nullptr, refOwned_[static_cast<std::size_t>(ref)] ? TRUE : FALSE);
}

// Node values bypass Store, so they are never keyed. The old node is unlinked before the new one
// is linked, so the new node may take the same slot. The undo record keeps node handles, not slot
// indices, which can change between links.
BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, INode* v, int tabIndex) {
  const ParamDef* d = nullptr;
  Slot* s = Find(id, TYPE_INODE, &d);
  if (!s) return FALSE;
  PB2Value* pv = &s->value;
  if (IsTab(d->type)) {
    if (tabIndex < 0 || tabIndex >= static_cast<int>(s->tab.size())) return FALSE;
    pv = &s->tab[static_cast<std::size_t>(tabIndex)];
  }
  INode* before = (pv->i >= 0 && pv->i < NumRefs()) ? static_cast<INode*>(refSlots_[static_cast<std::size_t>(pv->i)])
                                                     : nullptr;
  UnlinkNode(pv->i);
  pv->i = LinkNode(v);
  if (theHold.Holding()) {
    INode* after = pv->i >= 0 ? static_cast<INode*>(refSlots_[static_cast<std::size_t>(pv->i)]) : nullptr;
    theHold.Put(new NodeParamRestore(this, id, tabIndex, before, after));
  }
  Changed(id, *d, tabIndex, t);
  return TRUE;
}

BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, AColor& v, Interval& valid, int) {
  const ParamDef* d = nullptr;
  Slot* s = Find(id, TYPE_RGBA, &d);
  if (!s || IsTab(d->type)) return FALSE;
  const PB2Value pv = ValueAt(*d, *s, t, valid);
  // Colours are stored as the RGB in the point member and the alpha in the float member. The alpha
  // is read back only for FRGBA; every other colour type reads as opaque 1.0.
  v = AColor(pv.p.x, pv.p.y, pv.p.z, BaseType(d->type) == TYPE_FRGBA ? pv.f : 1.0f);
  return TRUE;
}

BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, Color& v, Interval& valid, int tabIndex) {
  AColor c;
  if (!GetValue(id, t, c, valid, tabIndex)) return FALSE;
  v = Color(c.r, c.g, c.b);
  return TRUE;
}

BOOL IParamBlock2::GetValue(ParamID id, TimeValue, Texmap*& v, Interval& valid, int) {
  const ParamDef* d = nullptr;
  Slot* s = Find(id, TYPE_TEXMAP, &d);
  v = nullptr;
  if (!s || IsTab(d->type)) return FALSE;
  valid &= FOREVER;
  if (s->value.i >= 0 && s->value.i < static_cast<int>(refSlots_.size()))
    v = static_cast<Texmap*>(refSlots_[static_cast<std::size_t>(s->value.i)]);
  return TRUE;
}

BOOL IParamBlock2::SetColour(ParamID id, TimeValue t, const AColor& v, int tabIndex) {
  return SetPlain(id, t, TYPE_RGBA, [&](ParamType2 type) {
    PB2Value pv;
    pv.p = Point3(v.r, v.g, v.b);
    pv.f = type == TYPE_FRGBA ? v.a : 1.0f;
    return pv;
  }, tabIndex);
}

BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, const Color& v, int tabIndex) {
  return SetColour(id, t, AColor(v), tabIndex);
}

BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, const AColor& v, int tabIndex) {
  return SetColour(id, t, v, tabIndex);
}

BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, Texmap* v, int) {
  const ParamDef* d = nullptr;
  Slot* s = Find(id, TYPE_TEXMAP, &d);
  if (!s || IsTab(d->type)) return FALSE;
  Texmap* old = nullptr;
  Interval ignore = FOREVER;
  GetValue(id, t, old, ignore);
  // Setting the map already held changes nothing and notifies no one.
  if (old == v) return TRUE;
  // Linked before the old map goes, so a map held twice is never deleted here.
  const int ref = LinkTarget(v, true);
  UnlinkNode(s->value.i);
  // A null map or a refused link gives -1, so the parameter then reads as having no map.
  s->value.i = ref;
  Changed(id, *d, 0, t);
  return TRUE;
}

BOOL IParamBlock2::GetValue(ParamID id, TimeValue, const MCHAR*& v, Interval& valid, int) {
  const ParamDef* d = nullptr;
  Slot* s = Find(id, TYPE_STRING, &d);
  v = nullptr;
  if (!s || IsTab(d->type)) return FALSE;
  valid &= FOREVER;
  // value.i marks whether a string is held, so a string set to null reads back as null.
  if (s->value.i != 0) v = s->value.s.c_str();
  return TRUE;
}

BOOL IParamBlock2::GetValue(ParamID id, TimeValue, PBBitmap*& v, Interval& valid, int) {
  const ParamDef* d = nullptr;
  Slot* s = Find(id, TYPE_BITMAP, &d);
  v = nullptr;
  if (!s || IsTab(d->type)) return FALSE;
  valid &= FOREVER;
  // Callers take the host's PBBitmap* as it comes; the block's copy is never written through.
  v = const_cast<PBBitmap*>(s->value.bm.get());
  return TRUE;
}

BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, const MCHAR* v, int tabIndex) {
  return SetPlain(id, t, TYPE_STRING, [&](ParamType2) {
    PB2Value pv;
    pv.i = v ? 1 : 0;
    if (v) pv.s = v;
    return pv;
  }, tabIndex);
}

BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, PBBitmap* v, int tabIndex) {
  return SetPlain(id, t, TYPE_BITMAP, [&](ParamType2) {
    PB2Value pv;
    // The caller's bitmap is copied once into a shared const copy. Slot copies, such as undo
    // records and clones, share that one copy.
    if (v) pv.bm = std::make_shared<const PBBitmap>(*v);
    return pv;
  }, tabIndex);
}

namespace {

// A value at t, or `none` when the block cannot give one.
template <class T>
T ReadOr(IParamBlock2* pb, ParamID id, TimeValue t, int tabIndex, T none) {
  // The getters leave the output untouched or set it to null when they fail, so a wrong id or type
  // returns none. The validity found here is thrown away.
  Interval iv = FOREVER;
  pb->GetValue(id, t, none, iv, tabIndex);
  return none;
}

}  // namespace

float IParamBlock2::GetFloat(ParamID id, TimeValue t, int tabIndex) { return ReadOr(this, id, t, tabIndex, 0.0f); }
int IParamBlock2::GetInt(ParamID id, TimeValue t, int tabIndex) { return ReadOr(this, id, t, tabIndex, 0); }
Point3 IParamBlock2::GetPoint3(ParamID id, TimeValue t, int tabIndex) {
  return ReadOr(this, id, t, tabIndex, Point3());
}
INode* IParamBlock2::GetINode(ParamID id, TimeValue t, int tabIndex) {
  return ReadOr<INode*>(this, id, t, tabIndex, nullptr);
}
AColor IParamBlock2::GetAColor(ParamID id, TimeValue t, int tabIndex) {
  return ReadOr(this, id, t, tabIndex, AColor());
}
Texmap* IParamBlock2::GetTexmap(ParamID id, TimeValue t, int tabIndex) {
  return ReadOr<Texmap*>(this, id, t, tabIndex, nullptr);
}
const MCHAR* IParamBlock2::GetStr(ParamID id, TimeValue t, int tabIndex) {
  return ReadOr<const MCHAR*>(this, id, t, tabIndex, nullptr);
}
PBBitmap* IParamBlock2::GetBitmap(ParamID id, TimeValue t, int tabIndex) {
  return ReadOr<PBBitmap*>(this, id, t, tabIndex, nullptr);
}

int IParamBlock2::Count(ParamID id) const {
  const ParamDef* d = desc_->FindParam(id);
  if (!d || !IsTab(d->type)) return 0;
  // The slot always exists, because the constructor fills a slot for every parameter of the
  // descriptor.
  return static_cast<int>(slots_.at(id).tab.size());
}

// Shrinking unlinks the references held by the dropped entries. Growing fills new entries with the
// default, which is -1, meaning empty, for node and map tabs. The accessor hears of it as
// tab_setcount.
int IParamBlock2::SetCount(ParamID id, int n) {
  const ParamDef* d = desc_->FindParam(id);
  if (!d || !IsTab(d->type) || n < 0) return 0;
  Slot& s = slots_[id];
  for (std::size_t i = static_cast<std::size_t>(n); i < s.tab.size(); ++i)
    if (IsReference(BaseType(d->type))) UnlinkNode(s.tab[i].i);
  PB2Value fill = d->def;
  s.tab.resize(static_cast<std::size_t>(n), fill);
  if (d->accessor) d->accessor->TabChanged(tab_setcount, &s.tab, owner_, id, 0, n);
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  return n;
}

int IParamBlock2::Append(ParamID id, int count, INode** nodes) {
  const ParamDef* d = desc_->FindParam(id);
  // Only node tabs accept appends. Each node is linked in turn, a null node gives an empty -1
  // entry, and the new tab size is returned.
  if (!d || d->type != TYPE_INODE_TAB || count <= 0 || !nodes) return 0;
  Slot& s = slots_[id];
  const int start = static_cast<int>(s.tab.size());
  for (int i = 0; i < count; ++i) {
    PB2Value v;
    v.i = LinkNode(nodes[i]);
    s.tab.push_back(v);
  }
  if (d->accessor) d->accessor->TabChanged(tab_append, &s.tab, owner_, id, start, count);
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  auto m = maps_.find(d->ui.map);
  if (m != maps_.end() && m->second) m->second->UpdateControl(id);
  return static_cast<int>(s.tab.size());
}

int IParamBlock2::Delete(ParamID id, int start, int count) {
  const ParamDef* d = desc_->FindParam(id);
  if (!d || !IsTab(d->type)) return 0;
  Slot& s = slots_[id];
  if (start < 0 || count <= 0 || start >= static_cast<int>(s.tab.size())) return 0;
  // The count is cut at the end of the tab: with 5 entries, start 3 and count 10 delete 2 entries
  // and return 2.
  const int end = std::min(start + count, static_cast<int>(s.tab.size()));
  for (int i = start; i < end; ++i)
    if (IsReference(BaseType(d->type))) UnlinkNode(s.tab[static_cast<std::size_t>(i)].i);
  s.tab.erase(s.tab.begin() + start, s.tab.begin() + end);
  if (d->accessor) d->accessor->TabChanged(tab_delete, &s.tab, owner_, id, start, end - start);
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  auto m = maps_.find(d->ui.map);
  if (m != maps_.end() && m->second) m->second->UpdateControl(id);
  return end - start;
}

// Each non-tab parameter's validity at t is intersected into valid. A single parameter with two or
// more keys narrows valid to the instant t.
void IParamBlock2::GetValidity(TimeValue t, Interval& valid) {
  for (int i = 0; i < desc_->Count(); ++i) {
    const ParamDef& d = desc_->GetParamDefByIndex(i);
    if (!IsTab(d.type)) ValueAt(d, slots_[d.ID], t, valid);
  }
}

int IParamBlock2::KeyCount(ParamID id) const {
  auto it = slots_.find(id);
  return it == slots_.end() ? 0 : static_cast<int>(it->second.keys.size());
}

TimeValue IParamBlock2::KeyTime(ParamID id, int key) const {
  auto it = slots_.find(id);
  if (it == slots_.end() || key < 0 || key >= static_cast<int>(it->second.keys.size())) return 0;
  return it->second.keys[static_cast<std::size_t>(key)].first;
}

void IParamBlock2::SetSlotState(ParamID id, const Slot& state) {
  const ParamDef* d = desc_->FindParam(id);
  if (!d) return;
  slots_[id] = state;
  // Changed is given tab index 0 and the interface's current time, or 0 when there is no
  // interface.
  Changed(id, *d, 0, GetCOREInterface() ? GetCOREInterface()->GetTime() : 0);
}

IParamMap2* IParamBlock2::GetMap(int map) const {
  auto it = maps_.find(map);
  return it == maps_.end() ? nullptr : it->second;
}

void IParamBlock2::SetMap(IParamMap2* m, int map) { maps_[map] = m; }

RefTargetHandle IParamBlock2::GetReference(int i) {
  return (i >= 0 && i < NumRefs()) ? refSlots_[static_cast<std::size_t>(i)] : nullptr;
}

void IParamBlock2::SetReference(int i, RefTargetHandle r) {
  if (i >= 0 && i < NumRefs()) refSlots_[static_cast<std::size_t>(i)] = r;
}

RefResult IParamBlock2::NotifyRefChanged(const Interval&, RefTargetHandle hTarget, PartID&, RefMessage message,
                                         BOOL) {
  // A change message counts only when it comes from an owned target, that is a map this block
  // holds; changes from nodes answer REF_DONTCARE.
  if (message == REFMSG_CHANGE) {
    // A change of a map the block holds is a change of its owner; node changes are not.
    for (std::size_t k = 0; k < refSlots_.size(); ++k)
      if (refSlots_[k] == hTarget && refOwned_[k]) return REF_SUCCEED;
    return REF_DONTCARE;
  }
  if (message != REFMSG_TARGET_DELETED) return REF_DONTCARE;
  // A deleted node or map reads as null from here on; its slot is freed for reuse.
  for (std::size_t k = 0; k < refSlots_.size(); ++k) {
    if (refSlots_[k] != hTarget) continue;
    for (int i = 0; i < desc_->Count(); ++i) {
      const ParamDef& d = desc_->GetParamDefByIndex(i);
      if (!IsReference(BaseType(d.type))) continue;
      Slot& s = slots_[d.ID];
      if (s.value.i == static_cast<int>(k)) s.value.i = -1;
      for (PB2Value& v : s.tab)
        if (v.i == static_cast<int>(k)) v.i = -1;
    }
  }
  return REF_SUCCEED;
}

void IParamBlock2::GetClassName(MSTR& s, bool) const { s = L"ParamBlock2"; }

// The copy has no owner. Its slots are copied whole, keys, tabs and shared bitmap copies included,
// and each reference is made again in the same slot number, so the copy refers to the same nodes
// and maps as the source.
RefTargetHandle IParamBlock2::Clone(RemapDir&) {
  auto* copy = new IParamBlock2(desc_, nullptr);
  copy->slots_ = slots_;
  // Node links keep their slot numbers, so the copied values still point at them.
  copy->refSlots_.assign(refSlots_.size(), nullptr);
  copy->refOwned_ = refOwned_;
  for (std::size_t i = 0; i < refSlots_.size(); ++i)
    if (refSlots_[i]) copy->ReplaceReference(static_cast<int>(i), refSlots_[i], FALSE);
  return copy;
}

// A null descriptor gives no block.
IParamBlock2* CreateParameterBlock2(ParamBlockDesc2* desc, ReferenceMaker* owner) {
  return desc ? new IParamBlock2(desc, owner) : nullptr;
}
