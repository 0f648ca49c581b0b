#include "apps/scene_targets.h"

#include "platform/host/core/host_test_control.h"
#include "platform/host/core/interface.h"

#include <cstddef>

namespace wh::app {

namespace {

// Face material ids are 16-bit: a larger city id cannot be carried and counts as none.
bool IsCityId(uint32_t id) { return id > 0 && id <= 0x10000u; }

// One mesh of the triangles whose id is (city) or is not (plain) a city id;
// three vertices per triangle, as the soup has them.
void FillMesh(const TargetTriangles& targets, bool city, Mesh& mesh) {
  const std::size_t n = targets.materialIds.size();
  std::size_t count = 0;
  for (std::size_t i = 0; i < n; ++i)
    if (IsCityId(targets.materialIds[i]) == city) ++count;
  mesh.setNumVerts(static_cast<int>(3 * count));
  mesh.setNumFaces(static_cast<int>(count));
  int f = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (IsCityId(targets.materialIds[i]) != city) continue;
    const float* p = &targets.triangles[9 * i];
    for (int k = 0; k < 3; ++k) mesh.setVert(3 * f + k, p[3 * k], p[3 * k + 1], p[3 * k + 2]);
    Face& face = mesh.faces[static_cast<std::size_t>(f)];
    face.setVerts(static_cast<DWORD>(3 * f), static_cast<DWORD>(3 * f + 1), static_cast<DWORD>(3 * f + 2));
    face.setEdgeVisFlags(EDGE_VIS, EDGE_VIS, EDGE_VIS);
    face.setMatID(city ? static_cast<MtlID>(targets.materialIds[i] - 1) : MtlID{0});
    ++f;
  }
}

}  // namespace

std::vector<INode*> AddTargetNodes(const TargetTriangles& targets, Interface& ip) {
  std::vector<INode*> nodes;
  bool hasCity = false, hasPlain = false;
  for (uint32_t id : targets.materialIds) (IsCityId(id) ? hasCity : hasPlain) = true;
  if (hasCity) {
    TriObject* city = simhost::testcontrol::CreateNamedTriObject(L"OstluneCity");
    FillMesh(targets, true, city->GetMesh());
    nodes.push_back(ip.CreateObjectNode(city, L"City"));
  }
  if (hasPlain) {
    TriObject* plain = CreateNewTriObject();
    FillMesh(targets, false, plain->GetMesh());
    nodes.push_back(ip.CreateObjectNode(plain, L"Targets"));
  }
  return nodes;
}

}  // namespace wh::app
