// The scene of `wildhold sky`: one default cloud deck seen from the ground, with a
// sun in view and the procedural sky behind, and for the GPU engine a small mesh
// scene under it.
#pragma once

#include "engines/records/mesh_scene.h"
#include "engines/records/render_job.h"

#include <memory>

namespace wh::app {

// A job of the given size: one volume holding one deck of default cloud parameters
// over 40 x 40 km, a camera 2 m above the ground looking north 10 degrees up, the
// sun ahead and to the right 24 degrees up, and the sky as background. `smoke`
// shrinks the voxel budget to its minimum for a quick run.
RenderJob MakeDefaultSkyJob(int width, int height, bool elements, bool smoke);

// The mesh scene of `sky --mesh`, in front of the default job's camera: a 4 km ground
// plane and four boxes 90 to 190 m ahead (concrete, brick, a light tower and one of
// clear glass), with corner normals and UVs.
std::shared_ptr<owgpu::MeshScene> MakeSkyMeshScene();

}  // namespace wh::app
