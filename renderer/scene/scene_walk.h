// The scene walk: the host scene at one time turned into a GatheredScene. Cloud
// volumes come from the cloud product's objects, from meshes that carry its
// material (shape clouds) and from the tornado product's grids; the first sky
// helper's values go over the settings copy; the lights give the sun; the meshes
// give the lightning strike targets. Host thread only.
#pragma once

#include "engines/records/render_job.h"
#include "platform/host/core/notifications.h"
#include "platform/host/core/time_value.h"

class INode;

// Walks the scene below root into scene, which the caller has initialised (with
// its fixedShapeResolution set), and returns the host's background colour at t.
Point3 GatherScene(INode* root, TimeValue t, bool finalRender, GatheredScene* scene);

// One node and, recursively, its children.
void WalkSceneNode(INode* node, TimeValue t, bool finalRender, GatheredScene* scene);

// The volume of a cloud object through the cloud product's bridge; false when the
// node gives no cloud. toWorld maps volume space to world units (not yet metres).
bool GatherCloudNode(INode* node, TimeValue t, CloudVolume* volume);

// The volume of a mesh carrying the cloud material: its signed-distance field
// (cached per node by a hash of the mesh) as one deck. toWorld maps the field's
// metres to world units. False when no field can be had.
bool GatherShapeNode(INode* node, TimeValue t, float unitScale, bool fixedResolution, CloudVolume* volume);

// One volume per usable grid of a tornado object (at most 4), and its lightning.
void GatherTornadoNode(INode* node, TimeValue t, GatheredScene* scene);

// The cloud material's density map, baked and laid over every deck of the volume.
void BuildDensityMapGrid(INode* node, TimeValue t, CloudVolume* volume);

// Lays a baked 512 x 512 density map over every deck of the volume, in the plane
// that the material's axis names.
void ApplyDensityMap(std::shared_ptr<const std::vector<float>> map, CloudVolume* volume);

// The highest vertex of the node's mesh per 30 m cell, into scene->tallPoints.
void CollectTallPoints(INode* node, TimeValue t, GatheredScene* scene);
// The cells high enough above the ground that no neighbour tops, highest first (at
// most 4000), into scene->strikeTargets.
void PickStrikeTargets(GatheredScene* scene, float groundZ, float minHeight);

// Host notification: empties the cloud-grid and shape-field node caches (the
// tornado-grid cache is kept). Registered at the first cloud or shape gather.
void ClearNodeCaches(void* param = nullptr, NotifyInfo* info = nullptr);
