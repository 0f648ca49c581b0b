/*
 * Keeps a fixed table of descriptors for the host's own materials and maps and finds them by
 * superclass and class id. Each descriptor creates a new object through its stored factory. A test
 * flag can hide the Physical Material from lookup while its entry stays in the table.
 */
#include "platform/host/materials/builtin_classes.h"

#include "platform/host/materials/bitmap_tex.h"
#include "platform/host/materials/block_mtl.h"
#include "platform/host/materials/builtin_maps.h"
#include "platform/host/materials/materials_test_control.h"
#include "platform/host/materials/std_mtl.h"

#include <atomic>
#include <functional>
#include <utility>

namespace simhost {

namespace {

// It is atomic so a test may change it while other threads look up classes; it starts as true.
std::atomic<bool> gPhysicalPresent{true};

class BuiltInDesc : public ClassDesc2 {
public:
  BuiltInDesc(const MCHAR* name, SClass_ID superClass, Class_ID id, std::function<void*()> make)
      : name_(name), superClass_(superClass), id_(id), make_(std::move(make)) {}
  int IsPublic() override { return 1; }
  // Each call returns a new object from the stored factory; the BOOL argument is not used.
  void* Create(BOOL) override { return make_(); }
  const MCHAR* ClassName() override { return name_; }
  SClass_ID SuperClassID() override { return superClass_; }
  Class_ID ClassID() override { return id_; }
  // The category is always empty.
  const MCHAR* Category() override { return L""; }

private:
  const MCHAR* name_;
  SClass_ID superClass_;
  Class_ID id_;
  std::function<void*()> make_;
};

// Created objects go out as their material or map base, as callers cast them.
BuiltInDesc gBuiltIns[] = {
    {L"Standard", MATERIAL_CLASS_ID, STANDARD_MTL_CLASS_ID, [] { return static_cast<Mtl*>(NewDefaultStdMat()); }},
    {L"Multi/Sub-Object", MATERIAL_CLASS_ID, MULTI_MTL_CLASS_ID,
     [] { return static_cast<Mtl*>(NewDefaultMultiMtl()); }},
    {L"Physical Material", MATERIAL_CLASS_ID, PHYSICAL_MTL_CLASS_ID, [] { return NewPhysicalMtl(); }},
    {L"Bitmap", TEXMAP_CLASS_ID, BMTEX_CLASS_ID, [] { return static_cast<Texmap*>(NewDefaultBitmapTex()); }},
    {L"Checker", TEXMAP_CLASS_ID, CHECKER_CLASS_ID, [] { return NewCheckerMap(); }},
    {L"Noise", TEXMAP_CLASS_ID, NOISE_CLASS_ID, [] { return NewNoiseMap(); }},
    {L"Normal Bump", TEXMAP_CLASS_ID, NORMAL_BUMP_CLASS_ID, [] { return NewNormalBumpMap(); }},
};

}  // namespace

ClassDesc* FindBuiltInClass(SClass_ID superClass, Class_ID classId) {
  // This is checked before the table, so a hidden Physical Material returns null even though its
  // entry is present.
  if (superClass == MATERIAL_CLASS_ID && classId == PHYSICAL_MTL_CLASS_ID && !gPhysicalPresent.load()) return nullptr;
  // Both ids must match, so the same Class_ID under another superclass is not found.
  for (BuiltInDesc& cd : gBuiltIns)
    if (cd.SuperClassID() == superClass && cd.ClassID() == classId) return &cd;
  return nullptr;
}

namespace testcontrol {

// Takes effect on the next FindBuiltInClass call; Physical Material objects that already exist are
// untouched.
void SetPhysicalMaterialClassPresent(bool present) { gPhysicalPresent.store(present); }

}  // namespace testcontrol

}  // namespace simhost
