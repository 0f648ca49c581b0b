/*
 * Gives MtlBase its default behaviour, which passes each call to every non-null sub-map in slot
 * order, and implements the two standard coordinate generators. Update and Validity narrow a
 * single interval through the sub-maps; LoadMapFiles ANDs their results. The generators' setters
 * go through MtlBase::Set, so each edit notifies dependents, and GetUV and GetXYZ read the shade
 * context's coordinates and apply the stored tiling and offset.
 */
#include "platform/host/materials/texmap.h"

void MtlBase::Update(TimeValue t, Interval& valid) {
  // valid is passed down by reference, so each sub-map can narrow it further.
  for (int i = 0; i < NumSubTexmaps(); ++i)
    if (Texmap* m = GetSubTexmap(i)) m->Update(t, valid);
}

Interval MtlBase::Validity(TimeValue t) {
  // With no sub-maps the result stays FOREVER.
  Interval valid = FOREVER;
  for (int i = 0; i < NumSubTexmaps(); ++i)
    if (Texmap* m = GetSubTexmap(i)) valid &= m->Validity(t);
  return valid;
}

int MtlBase::LoadMapFiles(TimeValue t) {
  // Starts at 1, so no maps counts as success; later maps still load after one fails.
  int ok = 1;
  for (int i = 0; i < NumSubTexmaps(); ++i)
    if (Texmap* m = GetSubTexmap(i)) ok &= m->LoadMapFiles(t) != 0 ? 1 : 0;
  return ok;
}

float Texmap::EvalMono(ShadeContext& sc) {
  const AColor c = EvalColor(sc);
  // Alpha is ignored: (0.3, 0.6, 0.9) gives 0.6.
  return (c.r + c.g + c.b) / 3.0f;
}

void StdUVGen::GetClassName(MSTR& s, bool) const { s = L"UVGen"; }

void StdUVGen::SetCoordMapping(int mapping) { Set(mapping_, mapping); }
void StdUVGen::SetMapChannel(int channel) { Set(channel_, channel); }
void StdUVGen::SetUScl(float v, TimeValue) { Set(uScale_, v); }
void StdUVGen::SetVScl(float v, TimeValue) { Set(vScale_, v); }
void StdUVGen::SetUOffs(float v, TimeValue) { Set(uOffset_, v); }
void StdUVGen::SetVOffs(float v, TimeValue) { Set(vOffset_, v); }

void StdUVGen::GetUV(ShadeContext& sc, Point2& uv, Point2& duv) {
  const Point3 p = sc.UVW(channel_);
  const Point3 dp = sc.DUVW(channel_);
  uv = Point2{p.x * uScale_ + uOffset_, p.y * vScale_ + vOffset_};
  // Derivatives are scaled but not offset: u 0.25, scale 2, offset 0.1 gives 0.6, and du 0.01
  // gives 0.02.
  duv = Point2{dp.x * uScale_, dp.y * vScale_};
}

StdUVGen* GetNewDefaultUVGen() { return new StdUVGen(); }

void StdXYZGen::GetClassName(MSTR& s, bool) const { s = L"XYZGen"; }

void StdXYZGen::SetCoordSystem(int system) { Set(system_, system); }
void StdXYZGen::SetTiling(const Point3& tiling) { Set(tiling_, tiling); }
void StdXYZGen::SetOffset(const Point3& offset) { Set(offset_, offset); }

void StdXYZGen::GetXYZ(ShadeContext& sc, Point3& p, Point3& dp) {
  if (system_ == XYZ_COORDS_WORLD) {
    p = sc.PointTo(sc.P(), REF_WORLD);
    dp = sc.DP();
  } else {
    p = sc.PObj();
    dp = sc.DPObj();
  }
  // Component-wise: tiling (2, 1, 1) doubles x only.
  p = p * tiling_ + offset_;
  dp = dp * tiling_;
}

StdXYZGen* GetNewDefaultXYZGen() { return new StdXYZGen(); }
