/*
 * Builds the plant node's four-slot multi-material and sets material parameters by their internal
 * names. Each slot is first made as a Physical Material, whose settings go through SetParamByName.
 * When the host cannot create that class, the slot falls back to a Standard material built from
 * the same PlantMaterialSlot.
 */
#include "plants/materials/plant_materials.h"

#include "platform/host/core/interface.h"
#include "platform/host/materials/std_mtl.h"
#include "platform/host/params/param_block.h"
#include "platform/host/scene/inode.h"

#include <exception>

namespace {

// Parameters with ids from here on are left alone by the name search.
constexpr unsigned kFirstUnsetParamId = 0x8000;

// The first parameter named exactly `name` over the blocks in order; answers
// false, setting nothing, when there is none.
bool FindParam(Animatable* object, const wchar_t* name, IParamBlock2*& block, ParamID& id) {
  // Blocks are searched in order, then the parameters within each block, so when two blocks share
  // a name the first match wins.
  for (int b = 0; b < object->NumParamBlocks(); ++b) {
    IParamBlock2* pb = object->GetParamBlock(b);
    if (!pb) continue;
    for (int j = 0; j < pb->NumParams(); ++j) {
      const ParamDef& def = pb->GetDesc()->GetParamDefByIndex(j);
      if (def.int_name != name) continue;
      block = pb;
      id = def.ID;
      return true;
    }
  }
  return false;
}

template <class V>
bool SetFound(Animatable* object, const wchar_t* name, const V& value, TimeValue t) {
  if (!object) return false;
  IParamBlock2* block = nullptr;
  ParamID id = 0;
  if (!FindParam(object, name, block, id)) return false;
  // The id is compared as its 16-bit value; ids from 0x8000 up are refused even when the name
  // matches.
  if (static_cast<unsigned short>(id) >= kFirstUnsetParamId) return false;
  return block->SetValue(id, t, value) != FALSE;
}

Mtl* MakeStandardMaterial(const PlantMaterialSlot& slot) {
  StdMat2* m = NewDefaultStdMat();
  m->SetName(slot.name);
  m->SetDiffuse(slot.colour, 0);
  if (slot.thin) m->SetTwoSided(TRUE);
  if (slot.glow) {
    m->SetSelfIllumColorOn(TRUE);
    m->SetSelfIllumColor(slot.colour, 0);
  }
  return m;
}

}  // namespace

bool SetParamByName(Animatable* object, const wchar_t* name, float value, TimeValue t) {
  return SetFound(object, name, value, t);
}
bool SetParamByName(Animatable* object, const wchar_t* name, int value, TimeValue t) {
  return SetFound(object, name, value, t);
}
bool SetParamByName(Animatable* object, const wchar_t* name, const AColor& value, TimeValue t) {
  return SetFound(object, name, value, t);
}

Mtl* MakePlantMaterial(const MSTR& name, const Color& colour, bool thin, bool glow) {
  Interface* ip = GetCOREInterface();
  if (!ip) return nullptr;
  auto* m = static_cast<Mtl*>(ip->CreateInstance(MATERIAL_CLASS_ID, kPhysicalMaterialClassId));
  if (!m) return nullptr;
  m->SetName(name);
  const AColor opaque(colour, 1.0f);
  // The results are not checked: a name the material lacks leaves that setting at its default.
  SetParamByName(m, L"base_color", opaque, 0);
  SetParamByName(m, L"roughness", 0.6f, 0);
  if (thin) SetParamByName(m, L"thin_walled", 1, 0);
  if (glow) {
    SetParamByName(m, L"emission", 1.0f, 0);
    SetParamByName(m, L"emit_color", opaque, 0);
  }
  return m;
}

void AssignPlantMaterials(INode* node) {
  // The user's material is never replaced.
  if (!node || node->GetMtl()) return;
  MultiMtl* multi = nullptr;
  try {
    multi = NewDefaultMultiMtl();
    multi->SetNumSubMtls(4);
    for (int i = 0; i < 4; ++i) {
      const PlantMaterialSlot& slot = kPlantMaterialSlots[i];
      Mtl* m = MakePlantMaterial(slot.name, slot.colour, slot.thin, slot.glow);
      // A slot whose Physical Material cannot be made gets a Standard material with the same
      // colour, sidedness and glow.
      if (!m) m = MakeStandardMaterial(slot);
      multi->SetSubMtlAndName(i, m, slot.name);
    }
    multi->SetName(kPlantMultiMaterialName);
    node->SetMtl(multi);
  } catch (const std::exception&) {
    // Out of memory: the node stays without a material, and the next plan tries again.
    if (multi && !node->GetMtl()) multi->DeleteThis();
  }
}
