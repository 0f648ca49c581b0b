/*
 * Implements the materials test controls. LambdaMap hands shading to a test's function and counts
 * the loads, updates and evaluations a renderer makes. Helper functions build parameter-block
 * materials, set parameters by exact internal name, and reset material state. LambdaMap keeps a
 * fixed reference layout: 0 is the UV generator, 1 is the XYZ generator, and 2 onward are its
 * sub-maps in the order they were added.
 */
#include "platform/host/materials/materials_test_control.h"

#include "platform/host/materials/bitmap_file.h"
#include "platform/host/materials/block_mtl.h"

#include <algorithm>
#include <memory>

namespace simhost::testcontrol {

LambdaMap::LambdaMap(Eval eval, LambdaCoords coords, int channel) : eval_(std::move(eval)) {
  // kNone creates no generator, so EvalColor falls back to the context's channel-1 UVW.
  if (coords == LambdaCoords::kUV) {
    StdUVGen* gen = GetNewDefaultUVGen();
    gen->SetMapChannel(channel);
    ReplaceReference(0, gen);
  } else if (coords == LambdaCoords::kXYZ) {
    ReplaceReference(1, GetNewDefaultXYZGen());
  }
}

LambdaMap::~LambdaMap() { DeleteAllRefs(); }

void LambdaMap::SetEval(Eval eval) {
  eval_ = std::move(eval);
  NotifyDependents(FOREVER, PART_TEXMAP, REFMSG_CHANGE);
}

void LambdaMap::AddSubMap(Texmap* map, const MSTR& slotName) {
  // The slot must exist before ReplaceReference, because SetReference ignores indices past subs_.
  // The new slot is at NumRefs() - 1, so the first sub-map goes to reference 2.
  subs_.push_back(nullptr);
  slotNames_.push_back(slotName);
  ReplaceReference(NumRefs() - 1, map);
}

void LambdaMap::GetClassName(MSTR& s, bool) const { s = className_; }

AColor LambdaMap::EvalColor(ShadeContext& sc) {
  // Relaxed ordering is enough because only the count matters.
  evals_.fetch_add(1, std::memory_order_relaxed);
  // Channel-1 UVW is the default. A UV generator replaces it with (u, v, 0); an XYZ generator
  // replaces it with its point.
  Point3 coords = sc.UVW(1);
  if (uvGen_) {
    Point2 uv, duv;
    uvGen_->GetUV(sc, uv, duv);
    coords = Point3(uv.x, uv.y, 0.0f);
  } else if (xyzGen_) {
    Point3 dp;
    xyzGen_->GetXYZ(sc, coords, dp);
  }
  // With no function set, the result is AColor's default.
  return eval_ ? eval_(sc, coords) : AColor();
}

Texmap* LambdaMap::GetSubTexmap(int i) {
  return i >= 0 && i < NumSubTexmaps() ? subs_[static_cast<std::size_t>(i)] : nullptr;
}

void LambdaMap::SetSubTexmap(int i, Texmap* map) {
  // Goes through reference 2 + i rather than writing subs_ directly.
  if (i >= 0 && i < NumSubTexmaps()) ReplaceReference(2 + i, map);
}

MSTR LambdaMap::GetSubTexmapSlotName(int i, bool) {
  return i >= 0 && i < NumSubTexmaps() ? slotNames_[static_cast<std::size_t>(i)] : MSTR();
}

void LambdaMap::Update(TimeValue t, Interval& valid) {
  updates_.fetch_add(1);
  Texmap::Update(t, valid);
  // validity_ narrows the result, so SetValidity can make a renderer treat the map as
  // time-varying.
  valid &= validity_;
}

Interval LambdaMap::Validity(TimeValue t) { return Texmap::Validity(t) & validity_; }

int LambdaMap::LoadMapFiles(TimeValue t) {
  loads_.fetch_add(1);
  return Texmap::LoadMapFiles(t);
}

RefTargetHandle LambdaMap::GetReference(int i) {
  if (i == 0) return uvGen_;
  if (i == 1) return xyzGen_;
  // Indices from 2 upward map to sub-maps, and GetSubTexmap returns null when out of range.
  return GetSubTexmap(i - 2);
}

void LambdaMap::SetReference(int i, RefTargetHandle target) {
  if (i == 0) uvGen_ = static_cast<UVGen*>(target);
  else if (i == 1) xyzGen_ = static_cast<XYZGen*>(target);
  else if (i - 2 < NumSubTexmaps()) subs_[static_cast<std::size_t>(i - 2)] = static_cast<Texmap*>(target);
}

namespace {

template <class T>
bool SetByName(Animatable* obj, const MCHAR* name, const T& v, TimeValue t) {
  const auto [pb, def] = FindParamExact(obj, name);
  // def is non-null whenever pb is, since FindParamExact returns both or neither. The result is
  // false when SetValue returns FALSE.
  return pb && pb->SetValue(def->ID, t, v) != FALSE;
}

}  // namespace

Mtl* MakeBlockMtl(const MCHAR* className, Class_ID classId, const std::vector<ParamSpec>& params,
                  const MCHAR* diffuseParam) {
  // Null names become empty strings. The blocks are built from params first, and SetFixtureValues
  // runs only once the material holds them.
  auto* mtl = new BlockMtl(className ? className : L"", classId, FixtureBlockDescs(params),
                           diffuseParam ? diffuseParam : L"");
  SetFixtureValues(mtl, params);
  return mtl;
}

bool SetParam(Animatable* obj, const MCHAR* name, float v, TimeValue t) { return SetByName(obj, name, v, t); }
bool SetParam(Animatable* obj, const MCHAR* name, int v, TimeValue t) { return SetByName(obj, name, v, t); }
bool SetParam(Animatable* obj, const MCHAR* name, const AColor& v, TimeValue t) { return SetByName(obj, name, v, t); }
bool SetParam(Animatable* obj, const MCHAR* name, Texmap* v, TimeValue t) { return SetByName(obj, name, v, t); }

bool SetIntTable(Animatable* obj, const MCHAR* name, const std::vector<int>& values) {
  const auto [pb, def] = FindParamExact(obj, name);
  // Only integer tables are accepted; any other type returns false with no change.
  if (!pb || def->type != TYPE_INT_TAB) return false;
  // The count is set first so each indexed SetValue at time 0 falls within the table.
  pb->SetCount(def->ID, static_cast<int>(values.size()));
  for (std::size_t i = 0; i < values.size(); ++i) pb->SetValue(def->ID, 0, values[i], static_cast<int>(i));
  return true;
}

void ResetMaterials() {
  // Restores the Physical Material class and zeroes the file-read count.
  SetPhysicalMaterialClassPresent(true);
  simhost::ResetBitmapFileReads();
}

}  // namespace simhost::testcontrol
