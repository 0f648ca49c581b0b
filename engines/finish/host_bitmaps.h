// The last step of a render: a result finished into the host's output bitmap, and
// each of the renderer's 12 render elements into its own host bitmap.
#pragma once

#include "engines/records/render_result.h"
#include "engines/records/render_settings.h"

class Bitmap;
struct RenderJob;

inline constexpr int kRenderElementKinds = 12;

// The host's colour-management mode (0-3); 1 when the host has no colour pipeline
// manager. Mode 0: the renderer applies the display gamma; 2 and 3: the host applies
// tone curve and gamma.
int HostColourMode();

// The element's name as the host lists it ("WHD Alpha" .. "WHD Raw Depth"); null
// for a kind outside 0..11.
const char* RenderElementName(int kind);

// Finishes every pixel of the result into the bitmap (sky, environment or host colour
// behind it unless `transparent`). Writes nothing when the bitmap is null, its size
// differs from the result's, or the result's image is short.
void WriteFinalImage(Bitmap* bitmap, const RenderJob& job, const RenderResult& result,
                     const RenderSettings& settings, bool transparent);

// Writes render element `kind` (0-11; other kinds write opaque black) with the same
// guards as WriteFinalImage. Element values are read only when the result holds all
// 17 per pixel; otherwise the coverage-only or constant values are written.
void WriteRenderElement(Bitmap* bitmap, int kind, const RenderJob& job, const RenderResult& result,
                        const RenderSettings& settings);

// Every pixel of the bitmap set to one colour.
void FillBitmap(Bitmap* bitmap, float r, float g, float b, float a);
