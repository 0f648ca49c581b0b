// The one-line state report of a plant object, for scripts.
#include "common/wide_format.h"
#include "plants/wildhold_obj.h"
#include "plants/wildhold_params.h"
#include "platform/host/scene/inode.h"

// Works from the node; when OfNode yields no plant object, the reply is a fixed text.
std::wstring WildholdObj::InfoString(INode* node) {
  WildholdObj* o = OfNode(node);
  if (!o) return L"not a OstluneWildhold";
  // Years and display state are read at the host's current time, which is 0 when there is no
  // interface.
  const TimeValue t = CurrentTime();
  // Without a parameter block the target count reads 0. The "scene tris" figure below counts
  // material ids, one per measured target triangle.
  const int targets = o->pblock2 ? o->pblock2->Count(pb_targets) : 0;

  // The state line, then the display state: each part cut to its own length.
  std::wstring info = wh::FormatWide(
      900,
      L"targets %d | measured %zu samples (%.3f/m2, upm %.2f, scene %d tris) | planDirty %d | plan %zu plants %zu "
      L"vines horizon %.1f thinned %.3f asked %.1fM | year now %.2f grown-at %.2f | auto %d tris painted %d tris | %ls",
      targets, o->samples.size(), static_cast<double>(o->measuredDensity),
      static_cast<double>(o->measuredUnitsPerMetre), static_cast<int>(o->targetTriangles.materialIds.size()),
      static_cast<int>(o->planDirty), o->plan.plants.size(), o->plan.vines.size(),
      static_cast<double>(o->plan.horizon), static_cast<double>(o->plan.thinning), o->plan.estimate / 1e6,
      static_cast<double>(o->YearsAt(t)), static_cast<double>(o->grownYear),
      static_cast<int>(o->GrownTriangleCount()), static_cast<int>(o->PaintedTriangleCount()), o->planText.c_str());
  // cloudVertexCount and waterDropped are cast to size_t to match their %zu fields.
  info += wh::FormatWide(
      300,
      L" | viewport mode %d meshFull %d meshFaces %d | cloud %zu points built in %.0f ms, %zu shadow cells, "
      L"eye %d [%.0f %.0f %.0f] | water samples dropped %zu",
      o->PlantDisplayAt(t), static_cast<int>(o->meshFull), o->mesh.getNumFaces(),
      static_cast<std::size_t>(o->cloudVertexCount), o->cloudBuildMs, o->shadowCells.size(),
      static_cast<int>(o->cloudEyeValid), static_cast<double>(o->cloudEye[0]), static_cast<double>(o->cloudEye[1]),
      static_cast<double>(o->cloudEye[2]), static_cast<std::size_t>(o->waterDropped));
  return info;
}
