// Scene-wide settings of the simulated host: frame length, units and the
// colour pipeline, with their test controls.
#include "platform/host/render/bitmap.h"
#include "platform/host/core/host_test_control.h"
#include "platform/host/core/time_value.h"
#include "platform/host/core/units.h"

#include <atomic>

namespace {

// Each setting is a separate atomic, so threads need no lock; a reader of two settings may still
// see one updated and the other not.
std::atomic<int> gTicksPerFrame{160};
std::atomic<double> gMetresPerUnit{1.0};
std::atomic<bool> gPipelinePresent{true};
std::atomic<int> gPipelineMode{1};

}  // namespace

struct ColorPipelineAccess {
  static IColorPipelineMgr& Instance() {
    static IColorPipelineMgr mgr;
    return mgr;
  }
};

int GetTicksPerFrame() { return gTicksPerFrame.load(); }

void SetTicksPerFrame(int ticks) {
  // Zero and negative counts are ignored, which keeps the division in GetFrameRate defined.
  if (ticks > 0) gTicksPerFrame.store(ticks);
}

int GetFrameRate() { return TIME_TICKSPERSEC / GetTicksPerFrame(); }

void SetFrameRate(int framesPerSecond) {
  // Both directions use integer division, so a rate that does not divide TIME_TICKSPERSEC evenly
  // reads back from GetFrameRate as a different value.
  if (framesPerSecond > 0) SetTicksPerFrame(TIME_TICKSPERSEC / framesPerSecond);
}

// Converts metres per system unit into the requested unit per system unit: with 1 metre,
// centimetres give 100 and inches about 39.37; unknown types answer metres.
double GetSystemUnitScale(int type) {
  const double m = gMetresPerUnit.load();
  switch (type) {
    case UNITS_INCHES: return m / 0.0254;
    case UNITS_FEET: return m / 0.3048;
    case UNITS_MILES: return m / 1609.344;
    case UNITS_MILLIMETERS: return m * 1000.0;
    case UNITS_CENTIMETERS: return m * 100.0;
    case UNITS_KILOMETERS: return m / 1000.0;
    default: return m;
  }
}

IColorPipelineMgr* IColorPipelineMgr::GetInstance() {
  // Turning presence off only hides the manager; the same static object comes back when it is
  // turned on again.
  return gPipelinePresent.load() ? &ColorPipelineAccess::Instance() : nullptr;
}

int IColorPipelineMgr::GetMode() const { return gPipelineMode.load(); }

namespace simhost::testcontrol {

void SetSystemUnitScaleMeters(double metresPerUnit) { gMetresPerUnit.store(metresPerUnit); }
void SetTicksPerFrame(int ticks) { ::SetTicksPerFrame(ticks); }
void SetColorPipelinePresent(bool present) { gPipelinePresent.store(present); }
void SetColorPipelineMode(int mode) { gPipelineMode.store(mode); }

void FillBitmap(Bitmap& bitmap, const BMM_Color_fl& colour) {
  BitmapStorage* s = bitmap.Storage();
  if (!s) return;
  // Writes straight into the storage rows; a bitmap with no storage is left untouched.
  for (int y = 0; y < s->Height(); ++y)
    for (int x = 0; x < s->Width(); ++x) s->Row(y)[x] = colour;
}

BMM_Color_fl ReadPixel(const Bitmap& bitmap, int x, int y) {
  BMM_Color_fl c;
  bitmap.GetPixels(x, y, 1, &c);
  return c;
}

void ResetCore() {
  gTicksPerFrame.store(160);
  gMetresPerUnit.store(1.0);
  gPipelinePresent.store(true);
  gPipelineMode.store(1);
}

}  // namespace simhost::testcontrol
