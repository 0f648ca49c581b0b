// The cloud product's shading values for its material, through its bridge.
#pragma once

#include "engines/records/cloud_params.h"
#include "platform/host/materials/mtl.h"

// Overwrites what the cloud product knows of material at t in out (which holds
// the defaults); leaves out unchanged when the product or its call is missing.
void ReadCloudVolumeMaterial(Mtl* material, TimeValue t, olcloud::VolumeMaterial& out);
