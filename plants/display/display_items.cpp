// The plant object's per-node viewport items: which items exist in each
// display mode, refreshed at every viewport update.
#include "plants/wildhold_obj.h"
#include "plants/wildhold_params.h"
#include "platform/host/scene/inode.h"

#include <exception>

namespace {

using MaxSDK::Graphics::RenderItemVisible_Gizmo;
using MaxSDK::Graphics::RenderItemVisible_Shaded;

// plantDisplay values.
constexpr int kMeshAlways = 0;
// Mode values other than these three add neither cloud nor mesh items; only the preview, logo,
// samples and brush circle remain.
constexpr int kCloudAlways = 1;
constexpr int kMeshPaintingCloud = 3;

}  // namespace

// Rebuilds the items for one node on each viewport update: logo and samples always, then a point
// cloud or the mesh by display mode, then stroke preview and brush circle. It returns true even
// when an item fails to build.
bool WildholdObj::UpdatePerNodeItems(const MaxSDK::Graphics::UpdateDisplayContext& context,
                                     MaxSDK::Graphics::UpdateNodeContext& nodeContext,
                                     MaxSDK::Graphics::IRenderItemContainer& target) {
  const TimeValue t = context.GetDisplayTime();
  try {
    // The logo size is taken from the animated parameter at display time on every update.
    logoItem.Ensure()->logoSize = LogoSizeAt(t);
    samplesItem.Ensure();
    // Surfaces are measured again only when marked dirty and at least one target is set.
    if (measureDirty && pblock2 && pblock2->Count(pb_targets) > 0) MeasureSurfaces(t);
    if (INode* node = nodeContext.GetRenderNode().GetMaxNode()) {
      const Matrix3 tm = node->GetObjectTM(t);
      // A moved node marks the display dirty, so the samples are coloured again below.
      if (!nodeTmValid || tm != nodeTm) {
        nodeTm = tm;
        nodeTmValid = 1;
        displayDirty = 1;
      }
    }
    if (displayDirty) ColourSamples();
    target.AddRenderItem(logoItem.Get(), RenderItemVisible_Gizmo);
    if (!samplesItem->positions.empty()) target.AddRenderItem(samplesItem.Get(), RenderItemVisible_Shaded);

    const int mode = PlantDisplayAt(t);
    if (mode == kCloudAlways || mode == kMeshPaintingCloud) {
      // The cloud is built from the painted and grown meshes together, and only when one of them
      // has triangles.
      if (paintedMesh.TriangleCount() > 0 || grownMesh.TriangleCount() > 0) {
        const wh::PlantMesh* meshes[2] = {&paintedMesh, &grownMesh};
        FillCloud(plantCloudItem.Ensure(), meshes, 2, t, true);
        target.AddRenderItem(plantCloudItem.Get(), RenderItemVisible_Shaded);
      }
    } else if (mode == kMeshAlways && mesh.getNumFaces() > 0) {
      MaxSDK::Graphics::GenerateMeshRenderItemsContext meshContext;
      meshContext.GenerateDefaultContext(context);
      if (auto* display = static_cast<MaxSDK::Graphics::IMeshDisplay2*>(mesh.GetInterface(IMESH_DISPLAY2_INTERFACE_ID)))
        display->GetRenderItems(meshContext, nodeContext, target);
    }

    if (previewMesh.TriangleCount() > 0) {
      // In cloud mode the preview stroke is shown as a cloud; other modes show it through the
      // stroke preview item.
      if (mode == kCloudAlways) {
        const wh::PlantMesh* meshes[1] = {&previewMesh};
        FillCloud(previewCloudItem.Ensure(), meshes, 1, t, false);
        target.AddRenderItem(previewCloudItem.Get(), RenderItemVisible_Shaded);
      } else {
        strokePreviewItem.Ensure()->triangles = 1;
        target.AddRenderItem(strokePreviewItem.Get(), RenderItemVisible_Shaded);
      }
    }
    // The brush circle item may not exist yet, so it is tested before use.
    if (brushCircleItem && !brushCircleItem->positions.empty())
      target.AddRenderItem(brushCircleItem.Get(), RenderItemVisible_Gizmo);
  } catch (const std::exception&) {
    // Out of memory for an item: this update shows what was added so far.
  }
  return true;
}
