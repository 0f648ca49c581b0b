// The host scene at a time as an owgpu::MeshScene: every renderable mesh and
// shape node as a world-space triangle soup in metres with corner normals and
// channel-1 coordinates, one material record per host material and face
// material id, the textures those need and the scene's lights. The geometry is
// kept per caller slot (0 the playback window, 1 final renders) and rebuilt
// when the nodes, their validity, the unit scale or a watched node changed;
// final renders also bake corner colours again on every call. Host thread
// only; the corner bake alone fans out.
#pragma once

#include "engines/records/mesh_scene.h"
#include "engines/records/render_settings.h"
#include "engines/records/stage_error.h"
#include "platform/host/scene/mesh.h"

#include <string>
#include <vector>

class INode;

// The cache slots of ExtractMeshScene's callers.
inline constexpr int kPlaybackSlot = 0;
inline constexpr int kFinalRenderSlot = 1;

// The walk below node (node included) in depth-first order: lights to
// lightNodes, renderable meshes and shapes that convert to triangle meshes to
// meshNodes. Hidden nodes are left out, and in slot 1 nodes that do not
// render; the cloud and tornado products' objects and cloud-material nodes
// are passed over. Children are walked whether or not their parent is taken.
void CollectRenderNodes(INode* node, TimeValue t, int slot, std::vector<INode*>& meshNodes,
                        std::vector<INode*>& lightNodes);

// The object-space normal at corner (0..2) of face: the specified normal when the
// specified normals cover the mesh's faces and name one, else that of the corner's
// render vertex (its specified normal, its only normal, or the first whose smoothing
// groups meet the face's), else the face normal. The mesh has built its normals.
Point3 RenderNormal(const Mesh& mesh, const MeshNormalSpec* specified, int face, int corner);

// Fills scene (reset first) and answers its face count; 0 with the scene empty
// for a null root, meshOn 0, a slot other than 0 and 1, or after the system
// shutdown. Nothing thrown leaves it: a failure (out of memory, a host object
// that threw) leaves the scene and the slot empty, and failure (may be null)
// says what failed ("mesh extraction: out of memory"), at the mesh extraction, out
// of memory or not; it is emptied otherwise.
int ExtractMeshScene(INode* root, TimeValue t, int slot, const RenderSettings& settings, owgpu::MeshScene& scene,
                     StageError* failure = nullptr);

// The process-wide shuttingDown flag, set once when the host shuts down; from
// then on ExtractMeshScene only empties the scene.
bool ShuttingDown();
void SetShuttingDown();
