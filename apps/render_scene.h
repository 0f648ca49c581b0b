// What `wildhold render` adds to the growth job's scene before it renders, as an
// artist would set it up in the host: materials for the city, a camera, the
// renderer's sky helper, a cloud of the cloud product over the block, the renderer
// with its settings and its twelve render elements.
#pragma once

#include "apps/city_block.h"
#include "engines/records/render_settings.h"
#include "growth/plan/growth_plan.h"
#include "platform/host/maths/point3.h"
#include "platform/host/render/render_element.h"

#include <memory>
#include <string>
#include <vector>

class Bitmap;
class INode;
class Interface;
class Renderer;

namespace wh::app {

// A Standard material per city material id the generated block uses, in a
// multi-material whose slot of id c answers face material id c - 1, onto the node.
void AssignCityMaterials(INode* cityNode);

// Where the render camera stands and the point it looks at, metres.
struct CameraView {
  Point3 eye;
  Point3 target;
};

// The picture the job renders. Over the generated block (block not null): from the
// south-east of a courtyard's lawn, at eye height, across the lawn and its trees to the
// facade that closes the courtyard to the north, which the default sun lights, with the
// sky above its roof; the courtyard of the north row's middle block, else the next along
// that row and then the rows south of it that is no park. Over targets from a file, or a
// block without courtyards: from the middle of the south edge of the largest lawn (of
// the lawns that faces of city id 39 make where they share a corner, the one of most
// area) looking north across it and a little up; without a lawn, from outside the
// targets' south-west corner above the roofs, looking towards their middle slightly down.
CameraView DefaultCameraView(const TargetTriangles& targets, const CityBlockOptions* block);

// The render camera's field of view, radians, horizontal.
inline constexpr float kRenderCameraFov = 1.0f;

// A camera at the view; fov in radians.
INode* AddRenderCamera(const CameraView& view, float fov, Interface& ip);

// The renderer's sky helper above the targets; lightning turns on its strikes. Null
// when the renderer's deliverable offers none.
INode* AddSkyHelper(const TargetTriangles& targets, bool lightning, Interface& ip);

// A cloud object of the cloud product: a deck of side x side metres from base up by
// height, centred `ahead` metres out along the level line of sight of the view, so
// that its clouds stand in the camera's sky. Null when the product offers none.
INode* AddCloudAhead(const CameraView& view, float ahead, float side, float base, float height, Interface& ip);

struct RendererDeleter {
  void operator()(Renderer* r) const;
};
using RendererPtr = std::unique_ptr<Renderer, RendererDeleter>;

// The renderer made through the host, its settings given as a saved scene gives
// them: one version-10 settings chunk handed to its Load. Null with an error when
// the deliverable offers no renderer.
RendererPtr CreateRenderer(const RenderSettings& settings, Interface& ip, std::string& error);

// The twelve render elements of the renderer in kind order, each writing into its
// own bitmap of width x height, in a host element list. False with an error when an
// element cannot be made.
struct RenderElements {
  std::unique_ptr<simhost::RenderElementList> list;
  std::vector<std::unique_ptr<Bitmap>> bitmaps;  // in kind order
};
bool AddRenderElements(int width, int height, Interface& ip, RenderElements& out, std::string& error);

}  // namespace wh::app
