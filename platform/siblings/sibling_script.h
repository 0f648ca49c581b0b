// The stand-ins' side of their scripted answers: the product modules read what
// the test controls set, and note what the renderer asked. The state lives in one
// shared library, so that tests and both modules see the same.
#pragma once

#include "platform/siblings/sibling_test_control.h"

namespace olsib {

// The scripted answer for the node, or null.
const testcontrol::CloudAnswer* ScriptedCloud(uint32_t handle);
const testcontrol::TornadoAnswer* ScriptedTornado(uint32_t handle);

// Fills the table as the test controls set it, with the module's own functions.
void FillCloudTable(CloudTable* table, void* decks, void* release, void* material, void* points);
void FillTornadoTable(TornadoTable* table, void* tornado, void* release);
int64_t ViewportPointCount();

void NoteCloudBridgeRequest();
void NoteTornadoBridgeRequest();
void NoteCloudDeckCall();
void NoteMaterialCall();
void NoteTornadoCall();
void NoteGridRelease(uintptr_t handle);
void NoteTornadoRelease(uintptr_t handle);

}  // namespace olsib
