// The renderer's process-wide caches and the host notifications that keep them in step
// with the scene.
#pragma once

struct NotifyInfo;

// Empties every cache that holds data of the current scene and frees the BVH build
// buffers that the GPU renderers keep for their next mesh upload.
void ClearAllCaches();

// Registered for a system reset (before and after), a new scene and a file open (before
// and after).
void OnSceneReset(void* param, NotifyInfo* info);
// Registered for the system shutdown.
void OnSystemShutdown(void* param, NotifyInfo* info);
