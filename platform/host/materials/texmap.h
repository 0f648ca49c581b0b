// Texture maps of the host and their coordinate generators. Materials and maps
// share MtlBase: a name, sub-texture-maps in named slots, and the calls that
// ready them for shading at a time. Once a map is updated on the host thread,
// EvalColor only reads, so any number of threads may evaluate it at once.
#pragma once

#include "platform/host/materials/shade_context.h"
#include "platform/host/scene/reference.h"

class Texmap;

class MtlBase : public ReferenceTarget {
public:
  const MSTR& GetName() const { return name_; }
  void SetName(const MSTR& name) { name_ = name; }

  virtual int NumSubTexmaps() { return 0; }
  virtual Texmap* GetSubTexmap(int) { return nullptr; }
  virtual void SetSubTexmap(int, Texmap*) {}
  virtual MSTR GetSubTexmapSlotName(int, bool localized = true) { (void)localized; return MSTR(); }
  // Whether slot i is switched on; slots without a switch are on.
  virtual int SubTexmapOn(int) { return 1; }

  // Readies the object for shading at t (reads its parameters at t, updates its
  // sub-maps) and narrows valid to the interval over which that state holds.
  // By default it updates the sub-maps.
  virtual void Update(TimeValue t, Interval& valid);
  // The interval around t over which the object looks the same; by default
  // that of its sub-maps.
  virtual Interval Validity(TimeValue t);
  // Loads the files the object reads (bitmaps) for t; by default those of its
  // sub-maps. Nonzero when every file loaded.
  virtual int LoadMapFiles(TimeValue t);
  virtual void Reset() {}

protected:
  // An edit of one of the object's own values: stored, then told to its dependents.
  template <class T>
  void Set(T& field, const T& value) {
    field = value;
    NotifyDependents(FOREVER, PART_TEXMAP, REFMSG_CHANGE);
  }

private:
  MSTR name_;
};

// Texture-coordinate mappings of the standard UV generator.
inline constexpr int UVMAP_EXPLICIT = 0;
inline constexpr int UVMAP_SPHERE_ENV = 1;
inline constexpr int UVMAP_CYL_ENV = 2;
inline constexpr int UVMAP_SHRINK_ENV = 3;
inline constexpr int UVMAP_SCREEN_ENV = 4;

// Makes the 2D coordinates a map is evaluated at.
class UVGen : public MtlBase {
public:
  SClass_ID SuperClassID() override { return UVGEN_CLASS_ID; }
  virtual BOOL IsStdUVGen() { return FALSE; }
  // Coordinates of the shading point and their steps.
  virtual void GetUV(ShadeContext& sc, Point2& uv, Point2& duv) = 0;
  virtual float GetUScl(TimeValue) { return 1.0f; }
  virtual float GetVScl(TimeValue) { return 1.0f; }
  virtual float GetUOffs(TimeValue) { return 0.0f; }
  virtual float GetVOffs(TimeValue) { return 0.0f; }
};

// The host's own UV generator: a map channel's coordinates, tiled and offset.
// Every mapping reads the channel's coordinates here: the environment mappings
// are not simulated. Edits tell the generator's dependents.
class StdUVGen : public UVGen {
public:
  Class_ID ClassID() override { return Class_ID(0x0000100, 0); }
  void GetClassName(MSTR& s, bool localized = true) const override;
  BOOL IsStdUVGen() override { return TRUE; }

  int GetCoordMapping(int = 0) const { return mapping_; }
  void SetCoordMapping(int mapping);
  int GetMapChannel() const { return channel_; }
  void SetMapChannel(int channel);
  float GetUScl(TimeValue) override { return uScale_; }
  float GetVScl(TimeValue) override { return vScale_; }
  float GetUOffs(TimeValue) override { return uOffset_; }
  float GetVOffs(TimeValue) override { return vOffset_; }
  void SetUScl(float v, TimeValue t);
  void SetVScl(float v, TimeValue t);
  void SetUOffs(float v, TimeValue t);
  void SetVOffs(float v, TimeValue t);

  // (u, v) of the channel times the tiling plus the offset.
  void GetUV(ShadeContext& sc, Point2& uv, Point2& duv) override;

private:
  int mapping_ = UVMAP_EXPLICIT;
  int channel_ = 1;
  float uScale_ = 1.0f, vScale_ = 1.0f, uOffset_ = 0.0f, vOffset_ = 0.0f;
};

StdUVGen* GetNewDefaultUVGen();

// Coordinate systems of the standard XYZ generator.
inline constexpr int XYZ_COORDS_OBJECT = 0;
inline constexpr int XYZ_COORDS_WORLD = 1;

// Makes the 3D coordinates a map is evaluated at.
class XYZGen : public MtlBase {
public:
  SClass_ID SuperClassID() override { return XYZGEN_CLASS_ID; }
  virtual void GetXYZ(ShadeContext& sc, Point3& p, Point3& dp) = 0;
};

// The host's own XYZ generator: the object point (or the world point) scaled
// and offset.
class StdXYZGen : public XYZGen {
public:
  Class_ID ClassID() override { return Class_ID(0x0000111, 0); }
  void GetClassName(MSTR& s, bool localized = true) const override;

  int GetCoordSystem() const { return system_; }
  void SetCoordSystem(int system);
  void SetTiling(const Point3& tiling);
  void SetOffset(const Point3& offset);

  void GetXYZ(ShadeContext& sc, Point3& p, Point3& dp) override;

private:
  int system_ = XYZ_COORDS_OBJECT;
  Point3 tiling_{1.0f, 1.0f, 1.0f};
  Point3 offset_;
};

StdXYZGen* GetNewDefaultXYZGen();

class Texmap : public MtlBase {
public:
  SClass_ID SuperClassID() override { return TEXMAP_CLASS_ID; }
  virtual AColor EvalColor(ShadeContext& sc) = 0;
  // The colour's intensity: the mean of red, green and blue.
  virtual float EvalMono(ShadeContext& sc);
  virtual Point3 EvalNormalPerturb(ShadeContext&) { return Point3(); }
  virtual UVGen* GetTheUVGen() { return nullptr; }
  virtual XYZGen* GetTheXYZGen() { return nullptr; }
};
