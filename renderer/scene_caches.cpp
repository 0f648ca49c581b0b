#include "renderer/scene_caches.h"

#include "renderer/environment/environment.h"
#include "renderer/materials/texture_maps.h"

void ClearAllCaches() {
  ResetEnvironmentCache();
  ClearDensityMapCache();
  // The mesh-scene slots and their watchers are emptied here as they come.
  ClearBakedTexmapCache();
}

void OnSceneReset(void*, NotifyInfo*) { ClearAllCaches(); }

void OnSystemShutdown(void*, NotifyInfo*) { ClearAllCaches(); }
