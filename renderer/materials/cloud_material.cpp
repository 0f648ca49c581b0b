#include "renderer/materials/cloud_material.h"

void ReadCloudVolumeMaterial(Mtl*, TimeValue, olcloud::VolumeMaterial&) {
  // The cloud product's bridge is not part of this build yet: it is absent, and
  // the material keeps its defaults.
}
