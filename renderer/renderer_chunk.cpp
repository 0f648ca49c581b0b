// The renderer's scene-file chunk: the process-wide settings record, byte for byte.
#include "engines/records/render_settings.h"
#include "renderer/cloud_renderer.h"

#include <cstring>

std::uint32_t StoredSettingsBytes(std::uint32_t version) {
  switch (version) {
    case 10: return 548;
    case 9: return 440;
    case 8: return 416;
    case 7: return 412;
    case 6: return 384;
    case 5: return 372;
    case 4: return 368;
    case 3: return 316;
    default: return 0;
  }
}

static_assert(sizeof(RenderSettings) == 548, "the current record is what version 10 stores");

IOResult OLCloudRenderer::Save(ISave* isave) {
  if (!isave) return IO_ERROR;
  try {
    isave->BeginChunk(kRendererSettingsChunk);
    const std::uint32_t version = kRendererSettingsVersion;
    ULONG written = 0;
    bool ok = isave->Write(&version, sizeof version, &written) == IO_OK;
    ok = ok && isave->Write(&GlobalRenderSettings(), sizeof(RenderSettings), &written) == IO_OK;
    isave->EndChunk();
    // A record that did not reach the file must not pass for saved.
    return ok ? IO_OK : IO_ERROR;
  } catch (...) {
    return IO_ERROR;
  }
}

namespace {

void LoadSettingsChunk(ILoad* iload) {
  std::uint32_t version = 0;
  ULONG got = 0;
  // A version word that came up short counts as 0: no record, but the old-scene fix-up.
  if (iload->Read(&version, sizeof version, &got) != IO_OK || got != sizeof version) version = 0;

  if (const std::uint32_t bytes = StoredSettingsBytes(version)) {
    RenderSettings record;
    InitRenderSettings(&record);
    if (iload->Read(&record, bytes, &got) == IO_OK && got == bytes) {
      if (version == 8) record.envUse = 0;
      if (version == 3) record.skyAuto = 0;
      // A damaged or hostile file must not push huge counts or NaNs into the engines.
      ClampSettingsToTable(&record);
      std::memcpy(static_cast<void*>(&GlobalRenderSettings()), &record, sizeof record);
    }
  }
  // Scenes older than version 9 keep one scene unit per metre and no environment lighting.
  if (version < 9) {
    RenderSettings& settings = GlobalRenderSettings();
    settings.envUse = 0;
    settings.unitMode = 0;
  }
}

}  // namespace

IOResult OLCloudRenderer::Load(ILoad* iload) {
  if (!iload) return IO_OK;
  try {
    while (iload->OpenChunk() == IO_OK) {
      if (iload->CurChunkID() == kRendererSettingsChunk) LoadSettingsChunk(iload);
      iload->CloseChunk();
    }
  } catch (...) {
    // Loading reads into a record on the stack; nothing here should throw, and nothing
    // half-loaded is kept if it does.
  }
  return IO_OK;
}
