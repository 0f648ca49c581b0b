#include "renderer/scene_caches.h"

void ClearAllCaches() {
  // No cache of scene data exists yet: the environment, texture, density-map and mesh
  // caches empty themselves here as they come.
}

void OnSceneReset(void*, NotifyInfo*) { ClearAllCaches(); }

void OnSystemShutdown(void*, NotifyInfo*) { ClearAllCaches(); }
