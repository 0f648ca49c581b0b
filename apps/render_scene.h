// What `wildhold render` adds to the growth job's scene before it renders, as an
// artist would set it up in the host: materials for the city, a camera, the
// renderer's sky helper, a cloud of the cloud product over the block, the renderer
// with its settings and its twelve render elements.
#pragma once

#include "engines/records/render_settings.h"
#include "growth/plan/growth_plan.h"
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

// A camera at the south edge of the targets' largest lawn (city id 39) looking north
// across it and a little up, so that the buildings beyond it stand below the sky;
// without a lawn, outside the targets' south-west corner above the roofs, looking
// towards their middle slightly down. fov in radians.
INode* AddRenderCamera(const TargetTriangles& targets, float fov, Interface& ip);

// The renderer's sky helper above the targets; lightning turns on its strikes. Null
// when the renderer's deliverable offers none.
INode* AddSkyHelper(const TargetTriangles& targets, bool lightning, Interface& ip);

// A cloud object of the cloud product centred over the targets: a deck of side x side
// metres from base up by height. Null when the product offers none.
INode* AddCloudOver(const TargetTriangles& targets, float side, float base, float height, Interface& ip);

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
