// The parameter names materials are read through, in the order they are tried:
// one list per value, covering the host's own materials and those of the
// common third-party renderers.
#pragma once

#include "platform/host/core/strings.h"

namespace mtlnames {

// Each list is tried in order, and the first name the object has that reads wins, so earlier names
// take precedence; names match ignoring case.
inline constexpr const MCHAR* kBaseColor[] = {L"base_color", L"baseColor",     L"diffuse",
                                              L"Diffuse",    L"color_diffuse", L"basecolor"};
// Multiplies the base colour before it is clamped.
inline constexpr const MCHAR* kBaseWeight[] = {L"base_weight", L"baseLevel"};
// When no name is present the map stays on.
inline constexpr const MCHAR* kBaseMapOn[] = {L"base_color_map_on", L"texmap_diffuse_on", L"baseTexmapOn"};
inline constexpr const MCHAR* kBaseMap[] = {L"base_color_map", L"texmap_diffuse", L"baseTexmap", L"diffuseMap",
                                            L"diffuse_map"};
inline constexpr const MCHAR* kRoughness[] = {L"roughness"};
// Read only when a roughness name reads; then 0.2 becomes 0.8.
inline constexpr const MCHAR* kRoughnessInverted[] = {L"roughness_inv"};
// Read as 1 minus the value, only when no roughness name reads.
inline constexpr const MCHAR* kGlossiness[] = {L"reflection_glossiness", L"reflectGlossiness", L"glossiness"};
inline constexpr const MCHAR* kMetalness[] = {L"metalness", L"metalnessAmount", L"reflection_metalness"};
// When none reads, the mean of a refraction colour stands in, then the Standard opacity.
inline constexpr const MCHAR* kTransmission[] = {L"transparency", L"refractionAmount", L"trans_weight"};
inline constexpr const MCHAR* kRefractionColor[] = {L"refraction", L"Refraction"};
// Clamped to 1 to 3, default 1.5; read only with transmission above 0.
inline constexpr const MCHAR* kIor[] = {L"trans_ior", L"refraction_ior", L"ior", L"refractionIor", L"IOR"};
// Clamped per channel to 0 to 1, default white.
inline constexpr const MCHAR* kTransmissionColor[] = {L"trans_color", L"refraction_fogColor", L"refractColor",
                                                      L"fog_color", L"absorptionColor"};
inline constexpr const MCHAR* kThinWalled[] = {L"thin_walled", L"thinWalled", L"thin_walled_on"};
inline constexpr const MCHAR* kBumpMapOn[] = {L"bump_map_on", L"texmap_bump_on", L"bumpTexmapOn"};
// Also finds a normal_map parameter on the material itself.
inline constexpr const MCHAR* kBumpMap[] = {L"bump_map", L"texmap_bump", L"bumpTexmap", L"bump", L"normal_map"};
// Values above 5 count as percentages: 30 becomes 0.3.
inline constexpr const MCHAR* kBumpAmount[] = {L"bump_map_amt", L"texmap_bump_multiplier", L"bumpStrength",
                                               L"bumpMapAmount"};
// Read on the bump map itself when it wraps a normal map.
inline constexpr const MCHAR* kNormalMapInput[] = {L"normal_map", L"normalMap", L"normal_map_texture"};
// Multiplies the bump amount when read on a normal-map wrapper.
inline constexpr const MCHAR* kNormalMapStrength[] = {L"mult_spin", L"normal_map_multiplier", L"multiplier"};
inline constexpr const MCHAR* kCutoutMapOn[] = {L"cutout_map_on", L"texmap_opacity_on", L"opacityTexmapOn"};
// The Standard opacity slot is the fallback.
inline constexpr const MCHAR* kCutoutMap[] = {L"cutout_map", L"texmap_opacity", L"opacityTexmap", L"opacity_map"};
// Used only for materials whose lowered class name names a light and one of two renderers.
inline constexpr const MCHAR* kLightColor[] = {L"color", L"emissionColor"};
// Defaults to 1 when none reads.
inline constexpr const MCHAR* kLightStrength[] = {L"multiplier", L"intensity", L"emissionMultiplier"};
// Reading any of these picks the general emission branch: a value of 0 emits nothing, and the
// Standard self-illumination is then not consulted.
inline constexpr const MCHAR* kEmissionWeight[] = {L"emission", L"selfIllumMultiplier", L"emissionMultiplier",
                                                   L"self_illumination_multiplier"};
inline constexpr const MCHAR* kEmissionColor[] = {L"emit_color", L"selfIllumColor", L"emissionColor",
                                                  L"self_illumination", L"selfIllum"};
// Scales the weight by luminance / 1500 when above 0.
inline constexpr const MCHAR* kEmissionLuminance[] = {L"emit_luminance"};
// Looked up only after the emission has been set.
inline constexpr const MCHAR* kEmissionMap[] = {L"emit_color_map", L"texmap_self_illumination", L"selfIllumTexmap",
                                                L"emissionTexmap", L"texmap"};
inline constexpr const MCHAR* kEmissionMapOn[] = {L"emit_color_map_on", L"texmap_self_illumination_on",
                                                  L"selfIllumTexmapOn"};
// A single name for an integer table whose entries are compared with face material ids.
inline constexpr const MCHAR* kMaterialIdList = L"materialIDList";

// Words of a material's lower-cased name that make its surface water.
inline constexpr const MCHAR* kWaterWords[] = {L"water", L"sea", L"ocean", L"river", L"lake", L"pond"};

}  // namespace mtlnames
