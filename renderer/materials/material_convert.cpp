/*
 * Turns a host material at a time into a MeshMaterial record by reading each value through the
 * name lists, with the Standard material's own accessors as fallbacks. ConvertMaterial hands the
 * cloud material to a record built from the cloud product's volume values; every other material
 * runs through base colour, roughness, metalness, transmission, refraction, bump, cutout and
 * emission in that order, then a water flag. The order matters: refraction caps the roughness
 * already read, the cutout may zero the transmission, and Standard self-illumination reuses the
 * base colour. Textures are appended through AddMaterialTexture, whose negative result the readers
 * treat as no texture.
 */
#include "renderer/materials/material_convert.h"

#include "platform/host/materials/std_mtl.h"
#include "renderer/materials/cloud_material.h"
#include "renderer/materials/material_names.h"
#include "renderer/materials/param_lookup.h"

#include <algorithm>

namespace {

bool IsStandard(Mtl* m) { return m->ClassID() == STANDARD_MTL_CLASS_ID; }

// Case-sensitive search; callers lower-case the text first, so the words are given in lower case.
bool Contains(const MSTR& text, const MCHAR* word) { return text.find(word) != MSTR::npos; }

// A map switch: on unless the first present name reads false.
bool SwitchOn(Mtl* m, TimeValue t, ParamNames names) {
  // Defaults to on, so a material with none of the names keeps its map.
  bool on = true;
  GetBoolParam(m, t, names, on);
  return on;
}

// The Standard material's map in slot id when that slot is switched on.
Texmap* StandardSlot(Mtl* m, int id) {
  // Only the Standard material's own slot switch is checked; any other material gives null.
  if (!IsStandard(m) || !m->SubTexmapOn(id)) return nullptr;
  return m->GetSubTexmap(id);
}

// The base map without the switch: by name, the Standard diffuse slot, or a
// sub-map slot whose name speaks of the base colour.
Texmap* BaseMapOf(Mtl* m, TimeValue t) {
  if (Texmap* map = GetTexmapParam(m, t, mtlnames::kBaseMap)) return map;
  if (Texmap* map = StandardSlot(m, ID_DI)) return map;
  for (int i = 0; i < m->NumSubTexmaps(); ++i) {
    // Slot names are lower-cased, so "Base Color Map" matches, while "Diffuse Roughness" or "Base
    // Weight" are passed over.
    const MSTR slot = LowerAscii(m->GetSubTexmapSlotName(i, false));
    if (!Contains(slot, L"diffuse") && !Contains(slot, L"base")) continue;
    if (Contains(slot, L"rough") || Contains(slot, L"weight") || Contains(slot, L"bump")) continue;
    // An empty slot moves on to the next matching slot rather than ending the search.
    if (Texmap* map = m->GetSubTexmap(i)) return map;
  }
  return nullptr;
}

void SetColour(float out[3], const Color& c) {
  out[0] = c.r;
  out[1] = c.g;
  out[2] = c.b;
}

void SetWhite(float out[3]) { SetColour(out, Color(1.0f, 1.0f, 1.0f)); }

// The cloud product's values replace the defaults InitVolumeMaterial wrote: albedo 1 gives base
// colour 0.8, and emission 1 at strength 2 gives 1.2. No textures are read.
owgpu::MeshMaterial CloudMaterial(Mtl* material, TimeValue t) {
  owgpu::MeshMaterial rec;
  olcloud::VolumeMaterial vm;
  olcloud::InitVolumeMaterial(&vm);
  ReadCloudVolumeMaterial(material, t, vm);
  for (int c = 0; c < 3; ++c) {
    rec.baseColor[c] = vm.albedo[c] * 0.8f;
    rec.emission[c] = vm.emission[c] * vm.emissionStrength * 0.6f;
  }
  rec.wrapLit = 1;
  return rec;
}

void ReadBase(Mtl* m, TimeValue t, owgpu::MeshScene& scene, BitmapNameMap& names, owgpu::MeshMaterial& rec) {
  // The diffuse accessor is the fallback when no base-colour name reads.
  Color c = m->GetDiffuse();
  GetColorParam(m, t, mtlnames::kBaseColor, c);
  float weight = 1.0f;
  // The weight scales the colour before clamping: (0.8, 0.4, -0.1) at weight 0.5 becomes (0.4,
  // 0.2, 0).
  if (GetFloatParam(m, t, mtlnames::kBaseWeight, weight)) {
    c.r *= weight;
    c.g *= weight;
    c.b *= weight;
  }
  SetColour(rec.baseColor, Color(std::max(c.r, 0.0f), std::max(c.g, 0.0f), std::max(c.b, 0.0f)));
  if (!SwitchOn(m, t, mtlnames::kBaseMapOn)) return;
  Texmap* map = BaseMapOf(m, t);
  if (!map) return;
  // A map that needs per-corner evaluation is not baked; the record is flagged and the colour set
  // to white.
  if (NeedsCornerEval(map, 0)) {
    rec.baseFromCorners = 1;
    SetWhite(rec.baseColor);
    return;
  }
  rec.baseTexture = AddMaterialTexture(map, t, scene, names, rec.baseUv);
  // A map that could not be read leaves the colour as read.
  if (rec.baseTexture >= 0) SetWhite(rec.baseColor);
}

float ReadRoughness(Mtl* m, TimeValue t) {
  float roughness = 0.5f;
  float v = 0.0f;
  // Roughness wins over glossiness; with the inverted switch on, 0.2 reads as 0.8. Glossiness 0.7
  // gives 0.3, the Standard shininess is inverted the same way, and with none of them 0.5 stays.
  if (GetFloatParam(m, t, mtlnames::kRoughness, v)) {
    bool inverted = false;
    roughness = GetBoolParam(m, t, mtlnames::kRoughnessInverted, inverted) && inverted ? 1.0f - v : v;
  } else if (GetFloatParam(m, t, mtlnames::kGlossiness, v)) {
    roughness = 1.0f - v;
  } else if (IsStandard(m)) {
    roughness = 1.0f - m->GetShininess();
  }
  return std::clamp(roughness, 0.0f, 1.0f);
}

float ReadTransmission(Mtl* m, TimeValue t) {
  float transmission = 0.0f;
  if (!GetFloatParam(m, t, mtlnames::kTransmission, transmission)) {
    Color refraction;
    // The refraction colour's mean stands in: (0.9, 0.6, 0.3) gives 0.6; a Standard opacity of
    // 0.25 gives 0.75.
    if (GetColorParam(m, t, mtlnames::kRefractionColor, refraction))
      transmission = (refraction.r + refraction.g + refraction.b) / 3.0f;
    else if (IsStandard(m))
      transmission = 1.0f - static_cast<StdMat2*>(m)->GetOpacity(t);
  }
  return std::clamp(transmission, 0.0f, 1.0f);
}

// Called only when transmission is above 0 and after ReadRoughness, since it caps the roughness
// already read at 0.3.
void ReadRefraction(Mtl* m, TimeValue t, owgpu::MeshMaterial& rec) {
  float ior = 1.5f;
  GetFloatParam(m, t, mtlnames::kIor, ior);
  rec.ior = std::clamp(ior, 1.0f, 3.0f);
  Color colour(1.0f, 1.0f, 1.0f);
  GetColorParam(m, t, mtlnames::kTransmissionColor, colour);
  SetColour(rec.transmissionColor, Color(std::clamp(colour.r, 0.0f, 1.0f), std::clamp(colour.g, 0.0f, 1.0f),
                                         std::clamp(colour.b, 0.0f, 1.0f)));
  bool thin = false;
  GetBoolParam(m, t, mtlnames::kThinWalled, thin);
  // The Standard material is always marked thin-walled here.
  rec.thinWalled = thin || IsStandard(m) ? 1 : 0;
  rec.roughness = std::min(rec.roughness, 0.3f);
}

void ReadBump(Mtl* m, TimeValue t, owgpu::MeshScene& scene, BitmapNameMap& names, owgpu::MeshMaterial& rec) {
  const bool on = SwitchOn(m, t, mtlnames::kBumpMapOn);
  float amount = 1.0f;
  Texmap* map = GetTexmapParam(m, t, mtlnames::kBumpMap);
  if (map) {
    GetFloatParam(m, t, mtlnames::kBumpAmount, amount);
    // Amounts above 5 are percentages.
    if (amount > 5.0f) amount *= 0.01f;
  } else if ((map = StandardSlot(m, ID_BU)) != nullptr) {
    // The Standard bump slot uses the material's own slot amount, without the percentage rule.
    amount = static_cast<StdMat2*>(m)->GetTexmapAmt(ID_BU, t);
  }
  if (!map || !on) return;
  const bool normalMap = Contains(LowerClassName(map), L"normal");
  Texmap* used = map;
  // A normal-map wrapper multiplies its strength into the amount and hands over its input map, if
  // it has one, as the texture; bumpIsNormalMap still marks it as a normal map.
  if (normalMap) {
    float strength = 1.0f;
    if (GetFloatParam(map, t, mtlnames::kNormalMapStrength, strength)) amount *= strength;
    if (Texmap* input = GetTexmapParam(map, t, mtlnames::kNormalMapInput)) used = input;
  }
  // Unlike base and emission, a per-corner bump map is dropped without a flag.
  if (NeedsCornerEval(used, 0)) return;
  rec.bumpTexture = AddMaterialTexture(used, t, scene, names, rec.bumpUv);
  // A failed texture leaves bumpIsNormalMap and bumpAmount as the record had them.
  if (rec.bumpTexture < 0) return;
  rec.bumpIsNormalMap = normalMap ? 1 : 0;
  rec.bumpAmount = amount;
}

void ReadCutout(Mtl* m, TimeValue t, owgpu::MeshScene& scene, BitmapNameMap& names, owgpu::MeshMaterial& rec) {
  const bool on = SwitchOn(m, t, mtlnames::kCutoutMapOn);
  Texmap* map = GetTexmapParam(m, t, mtlnames::kCutoutMap);
  // Falls back to the Standard opacity slot when no cutout name reads a map.
  if (!map) map = StandardSlot(m, ID_OP);
  if (!map || !on || NeedsCornerEval(map, 0)) return;
  rec.cutoutTexture = AddMaterialTexture(map, t, scene, names, rec.cutoutUv);
  // The Standard material's opacity map cuts the surface instead of letting light through.
  if (rec.cutoutTexture >= 0 && rec.transmission > 0.0f && IsStandard(m)) rec.transmission = 0.0f;
}

void ReadEmission(Mtl* m, const MSTR& className, TimeValue t, owgpu::MeshScene& scene, BitmapNameMap& names,
                  owgpu::MeshMaterial& rec) {
  float strength = 0.0f;
  Color colour(1.0f, 1.0f, 1.0f);
  // Light materials of two renderers, matched by words of the lowered class name, emit their
  // colour at a strength that defaults to 1.
  if (Contains(className, L"light") && (Contains(className, L"vray") || Contains(className, L"corona"))) {
    GetColorParam(m, t, mtlnames::kLightColor, colour);
    strength = 1.0f;
    GetFloatParam(m, t, mtlnames::kLightStrength, strength);
  } else if (GetFloatParam(m, t, mtlnames::kEmissionWeight, strength)) {
    GetColorParam(m, t, mtlnames::kEmissionColor, colour);
    float luminance = 0.0f;
    // Luminance scales the weight: weight 1 at luminance 3000 gives strength 2.
    if (GetFloatParam(m, t, mtlnames::kEmissionLuminance, luminance) && luminance > 0.0f)
      strength = strength * luminance / 1500.0f;
    if (!(strength > 0.0f)) return;
  } else if (IsStandard(m)) {
    if (m->GetSelfIllumColorOn()) {
      colour = m->GetSelfIllumColor();
      strength = 1.0f;
    } else {
      // Without a colour, the scalar self-illumination tints the base colour, which is white when
      // ReadBase loaded a map.
      strength = m->GetSelfIllum();
      colour = Color(rec.baseColor[0], rec.baseColor[1], rec.baseColor[2]);
    }
    if (!(strength > 0.0f)) return;
  } else {
    return;
  }
  rec.emission[0] = std::max(colour.r, 0.0f) * strength;
  rec.emission[1] = std::max(colour.g, 0.0f) * strength;
  rec.emission[2] = std::max(colour.b, 0.0f) * strength;
  // The emission map is only looked up once a positive strength or a light material has set the
  // emission.
  Texmap* map = GetTexmapParam(m, t, mtlnames::kEmissionMap);
  if (!map || !SwitchOn(m, t, mtlnames::kEmissionMapOn)) return;
  // A per-corner map is flagged rather than baked.
  if (NeedsCornerEval(map, 0)) rec.emissionFromCorners = 1;
  else rec.emissionTexture = AddMaterialTexture(map, t, scene, names, rec.emissionUv);
}

bool NamesWater(Mtl* m) {
  // Any listed word anywhere in the lowered name counts, so "Seaside" matches through "sea".
  const MSTR name = LowerAscii(m->GetName());
  for (const MCHAR* word : mtlnames::kWaterWords)
    if (Contains(name, word)) return true;
  return false;
}

}  // namespace

Mtl* SubMaterialForFace(Mtl* material, int m, TimeValue t) {
  if (!material) return nullptr;
  // k is the slot count for the modulo fallback: m = 7 with 3 slots picks slot 1, and m = -1 picks
  // slot 2.
  const int k = material->NumSubMtls();
  // Non-multi materials, and multi-materials with no sub-materials, are their own sub-material.
  if (k <= 0 || !material->IsMultiMtl()) return material;
  if (const auto ref = FindParamByName(material, mtlnames::kMaterialIdList); ref && ref->type == TYPE_INT_TAB) {
    // Only entries that have a sub-material slot are searched, and the first entry equal to m
    // wins.
    const int n = std::min(ref->block->Count(ref->id), k);
    for (int i = 0; i < n; ++i) {
      int id = 0;
      Interval valid = FOREVER;
      if (ref->block->GetValue(ref->id, t, id, valid, i) && id == m) return material->GetSubMtl(i);
    }
  }
  // Material ids are never negative in the host; a negative one still picks a slot.
  return material->GetSubMtl(((m % k) + k) % k);
}

Texmap* FindBaseColorMap(Mtl* material, TimeValue t) {
  // The switch is checked before the lookup, so a switched-off map gives null here although
  // BaseMapOf would find it.
  if (!material || !SwitchOn(material, t, mtlnames::kBaseMapOn)) return nullptr;
  return BaseMapOf(material, t);
}

owgpu::MeshMaterial ConvertMaterial(Mtl* material, TimeValue t, owgpu::MeshScene& scene, BitmapNameMap& names) {
  // The cloud material is recognised by its class id together with the material superclass.
  if (!material) return owgpu::MeshMaterial{};
  if (material->ClassID() == kCloudMaterialClassId && material->SuperClassID() == MATERIAL_CLASS_ID)
    return CloudMaterial(material, t);
  owgpu::MeshMaterial rec;
  const MSTR className = LowerClassName(material);
  ReadBase(material, t, scene, names, rec);
  rec.roughness = ReadRoughness(material, t);
  float metalness = 0.0f;
  GetFloatParam(material, t, mtlnames::kMetalness, metalness);
  rec.metalness = std::clamp(metalness, 0.0f, 1.0f);
  rec.transmission = ReadTransmission(material, t);
  if (rec.transmission > 0.0f) ReadRefraction(material, t, rec);
  ReadBump(material, t, scene, names, rec);
  ReadCutout(material, t, scene, names, rec);
  ReadEmission(material, className, t, scene, names, rec);
  // thinWalled is set only by ReadRefraction, so transmission above 0.5 makes water unless the
  // material is thin-walled or Standard.
  rec.water = NamesWater(material) || (rec.transmission > 0.5f && rec.thinWalled == 0) ? 1 : 0;
  return rec;
}
