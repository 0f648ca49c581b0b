// The material records of an extraction, made on every call whether the
// geometry was reused or rebuilt: one per distinct host sub-material, a water
// copy for the city generator's water faces, and a record in the node's wire
// colour for each node without a material.
#pragma once

#include "engines/records/mesh_scene.h"
#include "renderer/mesh/mesh_cache.h"

#include <vector>

class INode;

namespace owmesh {

// The city generator's water faces: 0-based material id 40 on its meshes.
inline constexpr int kCityWaterMaterialId = 40;
inline constexpr const wchar_t* kCityClassName = L"OstluneCity";

// Fills scene.faceMaterials (one per face of the cache) and appends the
// records and textures they name. meshNodes are the nodes of this call.
void AddFaceMaterials(const std::vector<INode*>& meshNodes, const MeshSceneCache& cache, TimeValue t,
                      owgpu::MeshScene& scene);

}  // namespace owmesh
