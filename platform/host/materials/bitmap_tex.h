// The host's bitmap texture (Class_ID (0x240, 0)): an image file (PNG here) and
// a standard UV generator. The image is read when the map's files are loaded,
// when it is updated, or when it is reloaded; until then GetBitmap answers null.
#pragma once

#include "platform/host/materials/texmap.h"
#include "platform/host/render/bitmap.h"

inline constexpr Class_ID BMTEX_CLASS_ID{0x240, 0};

class BitmapTex : public Texmap {
public:
  // Sets the file; a loaded image stays until the next load.
  virtual void SetMapName(const MCHAR* name) = 0;
  virtual const MCHAR* GetMapName() = 0;
  // The loaded image, or null when none is loaded (or the file could not be read).
  virtual Bitmap* GetBitmap(TimeValue t) = 0;
  // Reads the file again and tells the map's dependents.
  virtual void ReloadBitmapAndUpdate() = 0;
  virtual StdUVGen* GetUVGen() = 0;
};

BitmapTex* NewDefaultBitmapTex();
