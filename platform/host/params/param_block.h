// Parameter blocks: a descriptor lists typed parameters with defaults, ranges,
// flags, accessors and dialog controls; a block holds the values of one
// owner, clamps them, keys animatable values in animate mode, tells its owner
// of changes and records undo while the hold is on.
#pragma once

#include "platform/host/controls/spinner.h"
#include "platform/host/scene/reference.h"
#include "platform/host/maths/color.h"
#include "platform/host/maths/point3.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class ClassDesc2;
class INode;
class PBBitmap;
class IParamMap2;
class IParamBlock2;
class Texmap;

using BlockID = short;
using ParamID = short;
using MapID = int;

enum ParamType2 : int {
  TYPE_FLOAT = 0,
  TYPE_INT = 1,
  TYPE_RGBA = 2,
  TYPE_POINT3 = 3,
  TYPE_BOOL = 4,
  TYPE_ANGLE = 5,
  TYPE_PCNT_FRAC = 6,
  TYPE_WORLD = 7,
  TYPE_STRING = 8,
  TYPE_TEXMAP = 15,
  TYPE_BITMAP = 16,
  TYPE_INODE = 17,
  TYPE_FRGBA = 23,  // colour with alpha
  TYPE_COLOR = 62,  // colour, the code of newer blocks
  TYPE_TAB = 0x800,
  TYPE_INT_TAB = TYPE_INT | TYPE_TAB,
  TYPE_INODE_TAB = TYPE_INODE | TYPE_TAB,
};

// Block flags.
inline constexpr int P_AUTO_CONSTRUCT = 0x0001;
inline constexpr int P_AUTO_UI = 0x0002;
inline constexpr int P_MULTIMAP = 0x0004;
// Parameter flags.
inline constexpr int P_ANIMATABLE = 0x0001;
inline constexpr int P_VARIABLE_SIZE = 0x0002;
inline constexpr int P_RESET_DEFAULT = 0x0004;

// Dialog control kinds of the automatic user interface.
enum ControlType2 : int {
  TYPE_NONE = 0,
  TYPE_SPINNER,
  TYPE_INT_COMBOBOX,
  TYPE_SINGLECHECKBOX,
  TYPE_NODELISTBOX,
  TYPE_PICKNODEBUTTON,
  TYPE_COLORSWATCH,
};

// Colours keep red, green and blue in p and alpha in f; strings their text in s and
// whether they hold one in i; bitmaps a copy of the PBBitmap given.
struct PB2Value {
  float f = 0.0f;
  int i = 0;
  Point3 p;
  ReferenceTarget* r = nullptr;
  std::wstring s;
  std::shared_ptr<const PBBitmap> bm;
};

template <class T>
using Tab = std::vector<T>;

enum tab_changes { tab_insert, tab_append, tab_delete, tab_ref_deleted, tab_setcount, tab_sort };

// Called by the block after each change of a parameter it is attached to.
class PBAccessor {
public:
  virtual ~PBAccessor() = default;
  virtual void Get(PB2Value&, ReferenceMaker*, ParamID, int, TimeValue, Interval&) {}
  virtual void Set(PB2Value&, ReferenceMaker*, ParamID, int, TimeValue) {}
  virtual void TabChanged(tab_changes, Tab<PB2Value>*, ReferenceMaker*, ParamID, int, int) {}
};

struct ParamUI {
  ControlType2 kind = TYPE_NONE;
  int map = 0;
  EditSpinnerType editType = EDITTYPE_FLOAT;
  int ctrlIds[3] = {0, 0, 0};  // edit+spinner, combo, check, list+add+remove, button, swatch
  float scale = 0.0f;
  std::vector<std::wstring> items;
  std::wstring label;
  std::wstring prompt;
};

struct ParamDef {
  ParamID ID = -1;
  std::wstring int_name;
  ParamType2 type = TYPE_FLOAT;
  int flags = 0;
  PB2Value def;
  bool hasRange = false;
  PB2Value range_low, range_high;
  PBAccessor* accessor = nullptr;
  ParamUI ui;

  // Builder: each call returns the definition for the next.
  ParamDef& Default(float v) { def.f = v; def.i = static_cast<int>(v); return *this; }
  ParamDef& Default(int v) { def.i = v; def.f = static_cast<float>(v); return *this; }
  ParamDef& Default(const AColor& c) { def.p = Point3(c.r, c.g, c.b); def.f = c.a; return *this; }
  ParamDef& Range(float lo, float hi);
  ParamDef& Range(int lo, int hi);
  ParamDef& Accessor(PBAccessor* a) { accessor = a; return *this; }
  ParamDef& Spinner(int map, EditSpinnerType type, int editId, int spinId, float scale, const wchar_t* label);
  ParamDef& ComboBox(int map, int comboId, std::vector<std::wstring> items, const wchar_t* label);
  ParamDef& CheckBox(int map, int checkId, const wchar_t* label);
  ParamDef& NodeList(int map, int listId, int addId, int removeId, const wchar_t* label);
  ParamDef& PickNode(int map, int buttonId, const wchar_t* prompt);
  ParamDef& ColorSwatch(int map, int swatchId, const wchar_t* label);
};

struct ControlTemplateRef {
  int id = 0;
  std::wstring className;
  std::wstring text;
};

struct RolloutDef {
  int map = 0;
  int dialogId = 0;
  std::wstring title;
  int width = 0, height = 0;
  std::vector<ControlTemplateRef> extraControls;  // buttons, statics and group boxes not tied to a parameter
};

class ParamBlockDesc2 {
public:
  ParamBlockDesc2(BlockID id, const wchar_t* intName, int localName, ClassDesc2* owner, int flags, int refNo);

  ParamDef& AddParam(ParamID id, const wchar_t* intName, ParamType2 type, int flags);
  RolloutDef& AddRollout(int map, int dialogId, const wchar_t* title, int width, int height);

  BlockID ID = 0;
  std::wstring int_name;
  ClassDesc2* cd = nullptr;
  int flags = 0;
  int ref_no = 0;

  int Count() const { return static_cast<int>(params_.size()); }
  const ParamDef& GetParamDefByIndex(int index) const { return params_[static_cast<std::size_t>(index)]; }
  // Index of the parameter id, or -1.
  int IDtoIndex(ParamID id) const;
  const ParamDef* FindParam(ParamID id) const;
  const std::vector<RolloutDef>& Rollouts() const { return rollouts_; }

private:
  std::vector<ParamDef> params_;
  std::vector<RolloutDef> rollouts_;
};

class IParamBlock2 : public ReferenceTarget {
public:
  IParamBlock2(ParamBlockDesc2* desc, ReferenceMaker* owner);
  ~IParamBlock2() override;

  BlockID ID() const { return desc_->ID; }
  ParamBlockDesc2* GetDesc() const { return desc_; }
  ReferenceMaker* GetOwner() const { return owner_; }
  // A block made by Clone has no owner until the object that references it binds it.
  void SetOwner(ReferenceMaker* owner) { owner_ = owner; }
  int NumParams() const { return desc_->Count(); }
  ParamID IndextoID(int index) const;
  int IDtoIndex(ParamID id) const { return desc_->IDtoIndex(id); }
  const ParamDef& GetParamDef(ParamID id) const;
  ParamType2 GetParameterType(ParamID id) const;

  BOOL GetValue(ParamID id, TimeValue t, float& v, Interval& valid, int tabIndex = 0);
  BOOL GetValue(ParamID id, TimeValue t, int& v, Interval& valid, int tabIndex = 0);
  BOOL GetValue(ParamID id, TimeValue t, Point3& v, Interval& valid, int tabIndex = 0);
  BOOL GetValue(ParamID id, TimeValue t, INode*& v, Interval& valid, int tabIndex = 0);
  // Colour parameters of any of the three colour codes; a colour without alpha
  // reads with alpha 1.
  BOOL GetValue(ParamID id, TimeValue t, Color& v, Interval& valid, int tabIndex = 0);
  BOOL GetValue(ParamID id, TimeValue t, AColor& v, Interval& valid, int tabIndex = 0);
  BOOL GetValue(ParamID id, TimeValue t, Texmap*& v, Interval& valid, int tabIndex = 0);
  // A string parameter's text, null while it holds none; valid until it changes.
  BOOL GetValue(ParamID id, TimeValue t, const MCHAR*& v, Interval& valid, int tabIndex = 0);
  // The block's copy of a bitmap parameter's value, or null.
  BOOL GetValue(ParamID id, TimeValue t, PBBitmap*& v, Interval& valid, int tabIndex = 0);
  // Values outside the range are clamped. Returns FALSE for an unknown id,
  // a wrong type or a tab index out of range.
  BOOL SetValue(ParamID id, TimeValue t, float v, int tabIndex = 0);
  BOOL SetValue(ParamID id, TimeValue t, int v, int tabIndex = 0);
  BOOL SetValue(ParamID id, TimeValue t, const Point3& v, int tabIndex = 0);
  BOOL SetValue(ParamID id, TimeValue t, INode* v, int tabIndex = 0);
  BOOL SetValue(ParamID id, TimeValue t, const Color& v, int tabIndex = 0);
  BOOL SetValue(ParamID id, TimeValue t, const AColor& v, int tabIndex = 0);
  // The block references the map; the map it held before is deleted when nothing
  // else references it. Not recorded for undo, as node values are not.
  BOOL SetValue(ParamID id, TimeValue t, Texmap* v, int tabIndex = 0);
  // A null text leaves the string parameter holding none.
  BOOL SetValue(ParamID id, TimeValue t, const MCHAR* v, int tabIndex = 0);
  // The block keeps a copy of the PBBitmap (null: none); the bitmap is not its own.
  BOOL SetValue(ParamID id, TimeValue t, PBBitmap* v, int tabIndex = 0);

  float GetFloat(ParamID id, TimeValue t = 0, int tabIndex = 0);
  int GetInt(ParamID id, TimeValue t = 0, int tabIndex = 0);
  Point3 GetPoint3(ParamID id, TimeValue t = 0, int tabIndex = 0);
  INode* GetINode(ParamID id, TimeValue t = 0, int tabIndex = 0);
  AColor GetAColor(ParamID id, TimeValue t = 0, int tabIndex = 0);
  Texmap* GetTexmap(ParamID id, TimeValue t = 0, int tabIndex = 0);
  const MCHAR* GetStr(ParamID id, TimeValue t = 0, int tabIndex = 0);
  PBBitmap* GetBitmap(ParamID id, TimeValue t = 0, int tabIndex = 0);

  int Count(ParamID id) const;
  int SetCount(ParamID id, int n);
  int Append(ParamID id, int count, INode** nodes);
  int Delete(ParamID id, int start, int count);

  // Intersection of every parameter's validity at t.
  void GetValidity(TimeValue t, Interval& valid);
  int KeyCount(ParamID id) const;
  TimeValue KeyTime(ParamID id, int key) const;
  void ResetAll();

  IParamMap2* GetMap(int map = 0) const;
  void SetMap(IParamMap2* m, int map = 0);

  int NumRefs() override { return static_cast<int>(refSlots_.size()); }
  RefTargetHandle GetReference(int i) override;
  void SetReference(int i, RefTargetHandle r) override;
  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID,
                             RefMessage message, BOOL propagate) override;
  void GetClassName(MSTR& s, bool localized = true) const override;
  // A block with the same values, keys and node links, and no owner yet.
  RefTargetHandle Clone(RemapDir& remap) override;

  // One parameter's stored state, as undo records keep it.
  struct Slot {
    PB2Value value;                                // constant value (node slots hold a ref index in i)
    std::vector<std::pair<TimeValue, PB2Value>> keys;  // animation keys, sorted by time
    std::vector<PB2Value> tab;                     // tab items
  };

private:
  friend class ParamRestore;
  friend class NodeParamRestore;
  Slot* Find(ParamID id, ParamType2 base, const ParamDef** def);
  void Store(ParamID id, const ParamDef& def, TimeValue t, PB2Value v, int tabIndex);
  void Changed(ParamID id, const ParamDef& def, int tabIndex, TimeValue t);
  PB2Value ValueAt(const ParamDef& def, const Slot& s, TimeValue t, Interval& valid) const;
  void SetSlotState(ParamID id, const Slot& state);
  int LinkNode(INode* node);
  // Links a target into a free reference slot; an owned target (a texture map) is
  // deleted when it is unlinked and nothing else references it.
  int LinkTarget(ReferenceTarget* target, bool owned);
  void UnlinkNode(int ref);
  BOOL SetColour(ParamID id, TimeValue t, const AColor& v, int tabIndex);
  // Stores the value make builds for the parameter's base type; FALSE for an
  // unknown id, another type or a table.
  BOOL SetPlain(ParamID id, TimeValue t, ParamType2 base, const std::function<PB2Value(ParamType2)>& make,
                int tabIndex);

  ParamBlockDesc2* desc_;
  ReferenceMaker* owner_;
  std::map<ParamID, Slot> slots_;
  std::vector<ReferenceTarget*> refSlots_;
  std::vector<bool> refOwned_;  // per slot: the target is deleted once unlinked
  std::map<int, IParamMap2*> maps_;
  // Undo records outlive blocks; they check this before touching one.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

IParamBlock2* CreateParameterBlock2(ParamBlockDesc2* desc, ReferenceMaker* owner);
