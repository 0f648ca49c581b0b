/*
 * Validates the picture size, bounds the target points, switches the plant block to its cloud
 * display, then aims the active viewport's camera at the bounds and draws and rasterises that view
 * into picture.rgba.
 */
#include "apps/viewport_picture.h"

#include "plants/wildhold_params.h"
#include "platform/host/core/interface.h"
#include "platform/host/maths/box3.h"
#include "platform/host/scene/create_mouse.h"
#include "platform/host/viewport/viewport_test_control.h"

#include <algorithm>
#include <cmath>

namespace wh::app {

bool DrawViewportPicture(IParamBlock2* plantBlock, const TargetTriangles& targets, TimeValue t,
                         ViewportPicture& picture, std::string& error) {
  if (picture.width < 16 || picture.height < 16 || picture.width > 8192 || picture.height > 8192) {
    error = "the viewport picture needs 16 to 8192 pixels a side";
    return false;
  }
  Box3 box;
  // The coordinates are read as flat x, y, z triples; a trailing one or two values are skipped, so
  // seven floats give two points.
  for (std::size_t i = 0; i + 2 < targets.triangles.size(); i += 3)
    box += Point3(targets.triangles[i], targets.triangles[i + 1], targets.triangles[i + 2]);
  Interface* ip = GetCOREInterface();
  if (!plantBlock || !ip || box.IsEmpty()) {
    error = "there is nothing to draw in the viewport";
    return false;
  }
  plantBlock->SetValue(pb_plantDisplay, t, 1);  // "Cloud, always"
  plantBlock->SetValue(pb_show, t, 0);          // the targets flat, no sample points

  // From above the block's south-west corner, looking at its middle.
  const Point3 size = box.Width();
  // Never below 1, so a single point still places the eye; a 100 x 60 x 20 box gives reach 100 and
  // an eye at centre + (-55, -75, 60).
  const float reach = std::max({size.x, size.y, size.z, 1.0f});
  const Point3 centre = box.Center();
  ViewCamera camera;
  camera.perspective = true;
  camera.fov = 0.9f;
  camera.width = picture.width;
  camera.height = picture.height;
  camera.viewTm = LookAtViewTm(centre + Point3(-0.55f * reach, -0.75f * reach, 0.6f * reach), centre);
  simhost::testcontrol::SetViewCamera(ip->GetActiveViewExp(), camera);
  simhost::testcontrol::DrawActiveViewport(t);
  // Takes the same camera that was set on the viewport, so the picture matches the pass just
  // drawn.
  simhost::testcontrol::RasteriseDraws(camera, picture.rgba);
  return true;
}

}  // namespace wh::app
