// Materials of the host: the material base with its simple colour queries and
// sub-materials, and the multi-material that picks a sub-material per face
// material id.
#pragma once

#include "platform/host/materials/texmap.h"

class Mtl : public MtlBase {
public:
  SClass_ID SuperClassID() override { return MATERIAL_CLASS_ID; }

  // The simple colours of the material, as its last update left them. The
  // defaults: 0.5 grey diffuse, no shininess, no self-illumination.
  virtual Color GetDiffuse(int mtlNum = 0, BOOL backFace = FALSE) {
    (void)mtlNum;
    (void)backFace;
    return Color(0.5f, 0.5f, 0.5f);
  }
  virtual float GetShininess(int mtlNum = 0, BOOL backFace = FALSE) {
    (void)mtlNum;
    (void)backFace;
    return 0.0f;
  }
  virtual float GetSelfIllum(int mtlNum = 0, BOOL backFace = FALSE) {
    (void)mtlNum;
    (void)backFace;
    return 0.0f;
  }
  virtual BOOL GetSelfIllumColorOn(int mtlNum = 0, BOOL backFace = FALSE) {
    (void)mtlNum;
    (void)backFace;
    return FALSE;
  }
  virtual Color GetSelfIllumColor(int mtlNum = 0, BOOL backFace = FALSE) {
    (void)mtlNum;
    (void)backFace;
    return Color();
  }

  virtual int NumSubMtls() { return 0; }
  virtual Mtl* GetSubMtl(int) { return nullptr; }
  virtual void SetSubMtl(int, Mtl*) {}
  virtual MSTR GetSubMtlSlotName(int, bool localized = true) { (void)localized; return MSTR(); }
  virtual BOOL IsMultiMtl() { return FALSE; }
};

// The host's multi-material. Its parameter block holds "materialIDList", the
// face material id of each sub-material (0-based; a new slot takes its index).
// It owns its sub-materials: one it drops is deleted unless something else
// references it.
class MultiMtl : public Mtl {
public:
  virtual void SetNumSubMtls(int n) = 0;
  virtual void SetSubMtlAndName(int i, Mtl* m, const MSTR& name) = 0;
  virtual MSTR GetSubMtlName(int i) = 0;
};

inline constexpr Class_ID MULTI_MTL_CLASS_ID{0x200, 0};
// The host's Physical Material (its parameters over two blocks).
inline constexpr Class_ID PHYSICAL_MTL_CLASS_ID{0x3D6B1CEC, 0xDEADC001};

MultiMtl* NewDefaultMultiMtl();
