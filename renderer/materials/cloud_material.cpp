/*
 * Asks the cloud bridge table, when present, to fill the volume material, passing the struct's
 * byte size.
 */
#include "renderer/materials/cloud_material.h"

#include "renderer/bridges/bridges.h"

void ReadCloudVolumeMaterial(Mtl* material, TimeValue t, olcloud::VolumeMaterial& out) {
  CloudBridgeTable* table = GetCloudBridge();
  if (table && table->getVolumeMaterial)
    table->getVolumeMaterial(material, t, &out, static_cast<int32_t>(sizeof(olcloud::VolumeMaterial)));
}
