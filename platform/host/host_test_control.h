// Controls of the simulated host that the real host lacks: tests use them to
// set the scene's units and time, the colour pipeline, and to reset state.
// Never included by plug-in code.
#pragma once

#include "platform/host/bitmap.h"

namespace simhost::testcontrol {

// Metres per system unit (1 by default); 0 and NaN are allowed, for guards.
void SetSystemUnitScaleMeters(double metresPerUnit);
// Ticks per frame of the scene (160 by default).
void SetTicksPerFrame(int ticks);
// Whether IColorPipelineMgr::GetInstance answers, and its mode (1 by default).
void SetColorPipelinePresent(bool present);
void SetColorPipelineMode(int mode);
// Fills every pixel of the bitmap with one colour (for sentinels).
void FillBitmap(Bitmap& bitmap, const BMM_Color_fl& colour);
// Reads one pixel; outside the bitmap gives all zeros.
BMM_Color_fl ReadPixel(const Bitmap& bitmap, int x, int y);

// Back to the start-up state of everything above.
void ResetCore();

}  // namespace simhost::testcontrol
