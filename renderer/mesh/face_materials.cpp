/*
 * Assigns a material record to every face of a mesh cache. Faces are walked in order. Each run of
 * one node and id maps to a record key: the node's material with the face id, or the node itself
 * when it has no material. byKey maps keys to records, and bySub makes sure each distinct
 * sub-material is converted only once. City water faces get a separate copy with the water flag
 * set.
 */
#include "renderer/mesh/face_materials.h"

#include "platform/host/materials/mtl.h"
#include "platform/host/scene/inode.h"
#include "renderer/materials/material_convert.h"

#include <cmath>
#include <unordered_map>

namespace owmesh {

namespace {

constexpr DWORD kMissingNodeWireColour = 0xB0B0B0;

struct RecordKey {
  const void* owner;  // the material, or the node without one
  int64_t id;
  bool operator==(const RecordKey&) const = default;
};

struct RecordKeyHash {
  std::size_t operator()(const RecordKey& k) const {
    return std::hash<const void*>()(k.owner) ^ (std::hash<int64_t>()(k.id) * 0x9E3779B97F4A7C15ull);
  }
};

bool IsCityMesh(INode* node) {
  Object* ref = node ? node->GetObjectRef() : nullptr;
  Object* base = ref ? ref->FindBaseObject() : nullptr;
  if (!base) return false;
  MSTR name;
  base->GetClassName(name, false);
  // Recognised by the base object's class name rather than a class id.
  return name == kCityClassName;
}

// The record defaults in the wire colour (display-encoded bytes made linear).
owgpu::MeshMaterial WireColourRecord(INode* node) {
  const DWORD wire = node ? node->GetWireColor() : kMissingNodeWireColour;
  owgpu::MeshMaterial rec;
  for (int c = 0; c < 3; ++c)
    rec.baseColor[c] = std::pow(static_cast<float>((wire >> (8 * c)) & 0xFFu) / 255.0f, 2.2f);
  rec.roughness = 0.5f;
  return rec;
}

}  // namespace

void AddFaceMaterials(const std::vector<INode*>& meshNodes, const MeshSceneCache& cache, TimeValue t,
                      owgpu::MeshScene& scene) {
  std::unordered_map<uint32_t, INode*> byHandle;
  // Indexes only the nodes of this call. Cache nodes not among them resolve to null and get the
  // default wire record.
  for (INode* node : meshNodes) byHandle.emplace(node->GetHandle(), node);
  // Per node index of the cache: the node (null when gone) and whether it is a city mesh.
  std::vector<INode*> nodes(cache.nodeHandles.size(), nullptr);
  std::vector<bool> city(cache.nodeHandles.size(), false);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const auto it = byHandle.find(cache.nodeHandles[i]);
    nodes[i] = it != byHandle.end() ? it->second : nullptr;
    city[i] = IsCityMesh(nodes[i]);
  }

  BitmapNameMap names;
  std::unordered_map<RecordKey, int32_t, RecordKeyHash> byKey;
  std::unordered_map<Mtl*, int32_t> bySub;
  scene.faceMaterials.assign(cache.faces.size(), 0);
  const CacheFace* last = nullptr;
  for (std::size_t f = 0; f < cache.faces.size(); ++f) {
    const CacheFace& face = cache.faces[f];
    // Runs of faces of one node and id, the common case, take one lookup.
    if (last && last->node == face.node && last->materialId == face.materialId) {
      scene.faceMaterials[f] = scene.faceMaterials[f - 1];
      continue;
    }
    last = &face;
    const auto ni = static_cast<std::size_t>(face.node);
    INode* node = ni < nodes.size() ? nodes[ni] : nullptr;
    Mtl* mtl = node ? node->GetMtl() : nullptr;
    const int m = face.materialId;
    const bool water = m == kCityWaterMaterialId && ni < city.size() && city[ni];
    // The water key flips every bit of the id, so it never equals the same material's plain key.
    // All nodes missing from this call share the null-owner keys.
    const RecordKey key = mtl ? RecordKey{mtl, water ? ~static_cast<int64_t>(m) : m}
                              : RecordKey{node, water ? -1 : 0};
    int32_t index = 0;
    if (const auto it = byKey.find(key); it != byKey.end()) {
      index = it->second;
    } else {
      if (mtl) {
        Mtl* sub = SubMaterialForFace(mtl, m, t);
        // Different ids that resolve to one sub-material share one converted record.
        if (const auto s = bySub.find(sub); s != bySub.end()) {
          index = s->second;
        } else {
          const owgpu::MeshMaterial rec = ConvertMaterial(sub, t, scene, names);
          scene.materials.push_back(rec);
          index = static_cast<int32_t>(scene.materials.size() - 1);
          bySub.emplace(sub, index);
        }
      } else {
        scene.materials.push_back(WireColourRecord(node));
        index = static_cast<int32_t>(scene.materials.size() - 1);
      }
      // A record already marked as water is reused as it is. Otherwise a flagged copy is appended,
      // and the plain record stays for other faces.
      if (water && scene.materials[static_cast<std::size_t>(index)].water == 0) {
        owgpu::MeshMaterial copy = scene.materials[static_cast<std::size_t>(index)];
        copy.water = 1;
        scene.materials.push_back(copy);
        index = static_cast<int32_t>(scene.materials.size() - 1);
      }
      byKey.emplace(key, index);
    }
    scene.faceMaterials[f] = index;
  }
}

}  // namespace owmesh
