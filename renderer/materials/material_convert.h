// Host materials as physically based MeshMaterial records. No material class is
// known here but the host's Standard material and the cloud product's: every
// value is read through the name lists of material_names.h, with fixed
// fallbacks for the Standard material and special cases for light materials,
// the cloud material and water. Runs on the host's user-interface thread.
#pragma once

#include "engines/records/mesh_scene.h"
#include "platform/host/materials/mtl.h"
#include "renderer/bridges/sibling_class_ids.h"
#include "renderer/materials/texture_maps.h"

// The sub-material that faces of material id m use: the multi-material's
// sub-material whose "materialIDList" entry is m, else sub-material m mod its
// count; any other material itself. Null for a null material.
Mtl* SubMaterialForFace(Mtl* material, int m, TimeValue t);

// The material's base-colour map, or null when it has none or it is switched off.
Texmap* FindBaseColorMap(Mtl* material, TimeValue t);

// The record of the material at t (the record defaults for null). Texture
// images it needs are appended to the scene, bitmaps once per file name of names.
owgpu::MeshMaterial ConvertMaterial(Mtl* material, TimeValue t, owgpu::MeshScene& scene, BitmapNameMap& names);
