/*
 * Empties the renderer's scene-bound caches and frees the GPU BVH workspaces in one call, which
 * the reset handler uses and the shutdown handler uses after SetShuttingDown.
 */
#include "renderer/scene_caches.h"

#include "engines/gpu/gpu_renderer.h"
#include "renderer/environment/environment.h"
#include "renderer/materials/texture_maps.h"
#include "renderer/mesh/mesh_cache.h"
#include "renderer/mesh/mesh_extract.h"

void ClearAllCaches() {
  ResetEnvironmentCache();
  ClearDensityMapCache();
  owmesh::ClearMeshSceneCaches();
  ClearBakedTexmapCache();
  owgpu::ReleaseBvhWorkspaces();
}

void OnSceneReset(void*, NotifyInfo*) { ClearAllCaches(); }

void OnSystemShutdown(void*, NotifyInfo*) {
  SetShuttingDown();
  ClearAllCaches();
}
