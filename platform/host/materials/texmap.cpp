#include "platform/host/materials/texmap.h"

void MtlBase::Update(TimeValue t, Interval& valid) {
  for (int i = 0; i < NumSubTexmaps(); ++i)
    if (Texmap* m = GetSubTexmap(i)) m->Update(t, valid);
}

Interval MtlBase::Validity(TimeValue t) {
  Interval valid = FOREVER;
  for (int i = 0; i < NumSubTexmaps(); ++i)
    if (Texmap* m = GetSubTexmap(i)) valid &= m->Validity(t);
  return valid;
}

int MtlBase::LoadMapFiles(TimeValue t) {
  int ok = 1;
  for (int i = 0; i < NumSubTexmaps(); ++i)
    if (Texmap* m = GetSubTexmap(i)) ok &= m->LoadMapFiles(t) != 0 ? 1 : 0;
  return ok;
}

float Texmap::EvalMono(ShadeContext& sc) {
  const AColor c = EvalColor(sc);
  return (c.r + c.g + c.b) / 3.0f;
}

void StdUVGen::GetClassName(MSTR& s, bool) const { s = L"UVGen"; }

void StdUVGen::Changed() { NotifyDependents(FOREVER, PART_TEXMAP, REFMSG_CHANGE); }

void StdUVGen::SetCoordMapping(int mapping) {
  mapping_ = mapping;
  Changed();
}

void StdUVGen::SetMapChannel(int channel) {
  channel_ = channel;
  Changed();
}

void StdUVGen::SetUScl(float v, TimeValue) {
  uScale_ = v;
  Changed();
}

void StdUVGen::SetVScl(float v, TimeValue) {
  vScale_ = v;
  Changed();
}

void StdUVGen::SetUOffs(float v, TimeValue) {
  uOffset_ = v;
  Changed();
}

void StdUVGen::SetVOffs(float v, TimeValue) {
  vOffset_ = v;
  Changed();
}

void StdUVGen::GetUV(ShadeContext& sc, Point2& uv, Point2& duv) {
  const Point3 p = sc.UVW(channel_);
  const Point3 dp = sc.DUVW(channel_);
  uv = Point2{p.x * uScale_ + uOffset_, p.y * vScale_ + vOffset_};
  duv = Point2{dp.x * uScale_, dp.y * vScale_};
}

StdUVGen* GetNewDefaultUVGen() { return new StdUVGen(); }

void StdXYZGen::GetClassName(MSTR& s, bool) const { s = L"XYZGen"; }

void StdXYZGen::Changed() { NotifyDependents(FOREVER, PART_TEXMAP, REFMSG_CHANGE); }

void StdXYZGen::SetCoordSystem(int system) {
  system_ = system;
  Changed();
}

void StdXYZGen::SetTiling(const Point3& tiling) {
  tiling_ = tiling;
  Changed();
}

void StdXYZGen::SetOffset(const Point3& offset) {
  offset_ = offset;
  Changed();
}

void StdXYZGen::GetXYZ(ShadeContext& sc, Point3& p, Point3& dp) {
  if (system_ == XYZ_COORDS_WORLD) {
    p = sc.PointTo(sc.P(), REF_WORLD);
    dp = sc.DP();
  } else {
    p = sc.PObj();
    dp = sc.DPObj();
  }
  p = p * tiling_ + offset_;
  dp = dp * tiling_;
}

StdXYZGen* GetNewDefaultXYZGen() { return new StdXYZGen(); }
