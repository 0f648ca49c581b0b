// Test controls of the host's materials and maps: maps whose colour is a test's
// function, materials of other renderers described by their parameters,
// parameter edits by name, images handed to bitmap textures without a file,
// and taking the Physical Material class away. Never included by plug-in code.
#pragma once

#include "platform/host/materials/bitmap_tex.h"
#include "platform/host/materials/mtl.h"
#include "platform/host/params/fixture_blocks_test_control.h"
#include "platform/host/params/param_block.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace simhost::testcontrol {

// Coordinates a lambda map asks its generator for.
enum class LambdaCoords {
  kNone,  // no generator; the function gets the context's channel-1 coordinates
  kUV,    // a standard UV generator (explicit mapping on the given channel)
  kXYZ,   // a standard XYZ generator (object coordinates)
};

// A map whose colour is a function of the shading context and the generator's
// coordinates ((u, v, 0) for kUV, the point for kXYZ). Its validity is forever
// unless set; it counts the calls a renderer makes (atomically).
class LambdaMap : public Texmap {
public:
  using Eval = std::function<AColor(ShadeContext& sc, const Point3& coords)>;

  explicit LambdaMap(Eval eval, LambdaCoords coords = LambdaCoords::kUV, int channel = 1);
  ~LambdaMap() override;

  // An edit of the map: the new function, and a change message to dependents.
  void SetEval(Eval eval);
  void SetValidity(const Interval& valid) { validity_ = valid; }
  // Appends a sub-map slot holding map (may be null).
  void AddSubMap(Texmap* map, const MSTR& slotName);
  void SetClassName(const MSTR& name) { className_ = name; }

  int LoadMapFilesCalls() const { return loads_.load(); }
  int UpdateCalls() const { return updates_.load(); }
  long long EvalCalls() const { return evals_.load(); }

  Class_ID ClassID() override { return Class_ID(0x7E57, 0x1A3B); }
  void GetClassName(MSTR& s, bool localized = true) const override;
  AColor EvalColor(ShadeContext& sc) override;
  UVGen* GetTheUVGen() override { return uvGen_; }
  XYZGen* GetTheXYZGen() override { return xyzGen_; }
  int NumSubTexmaps() override { return static_cast<int>(subs_.size()); }
  Texmap* GetSubTexmap(int i) override;
  void SetSubTexmap(int i, Texmap* map) override;
  MSTR GetSubTexmapSlotName(int i, bool localized = true) override;
  void Update(TimeValue t, Interval& valid) override;
  Interval Validity(TimeValue t) override;
  int LoadMapFiles(TimeValue t) override;

  int NumRefs() override { return 2 + static_cast<int>(subs_.size()); }
  RefTargetHandle GetReference(int i) override;
  void SetReference(int i, RefTargetHandle target) override;
  RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage, BOOL) override {
    return REF_SUCCEED;
  }

private:
  Eval eval_;
  MSTR className_ = L"Lambda Map";
  UVGen* uvGen_ = nullptr;    // reference 0
  XYZGen* xyzGen_ = nullptr;  // reference 1
  std::vector<Texmap*> subs_;  // references 2 ...
  std::vector<MSTR> slotNames_;
  Interval validity_ = FOREVER;
  std::atomic<int> loads_{0};
  std::atomic<int> updates_{0};
  std::atomic<long long> evals_{0};
};

// A material of another renderer: its class name and id, and its parameters
// in blocks 0, 1, ... in the order given. Its diffuse colour is the colour
// parameter named diffuseParam (0.5 grey without one).
Mtl* MakeBlockMtl(const MCHAR* className, Class_ID classId, const std::vector<ParamSpec>& params,
                  const MCHAR* diffuseParam = L"");

// Sets the first parameter of that exact internal name over the object's
// blocks; false when there is none or the type does not take the value.
bool SetParam(Animatable* obj, const MCHAR* name, float v, TimeValue t = 0);
bool SetParam(Animatable* obj, const MCHAR* name, int v, TimeValue t = 0);
bool SetParam(Animatable* obj, const MCHAR* name, const AColor& v, TimeValue t = 0);
bool SetParam(Animatable* obj, const MCHAR* name, Texmap* v, TimeValue t = 0);
// Replaces an integer table parameter's entries.
bool SetIntTable(Animatable* obj, const MCHAR* name, const std::vector<int>& values);

// Gives a bitmap texture an image as if read from its file (the map owns it).
void SetBitmapTexImage(BitmapTex* map, std::unique_ptr<Bitmap> image);
// Image files read by bitmap textures since the last reset.
int BitmapFileReads();

// While false, the class directory has no Physical Material (true by default).
void SetPhysicalMaterialClassPresent(bool present);

// Back to the defaults above; part of ResetAll.
void ResetMaterials();

}  // namespace simhost::testcontrol
