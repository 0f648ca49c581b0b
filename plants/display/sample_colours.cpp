/*
 * Maps each measured sample's field values to a display colour for the chosen show mode, and
 * shades that colour by the slope of the sample's normal. ColourSamples fills the sample point
 * item of a WildholdObj with object-space positions, lifted slightly off the surface, and with
 * packed colours. It then raises the item's changeCounter, so the item's next Realize rebuilds its
 * buffers. displayDirty is cleared on each fill and set again only when memory runs out.
 */
#include "plants/display/sample_colours.h"

#include "common/fork_join.h"
#include "plants/display/point_item.h"
#include "plants/wildhold_obj.h"
#include "plants/wildhold_params.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

// Base colours of the aging preview by surface class.
SampleRgb AgingBase(uint8_t surfaceClass) {
  switch (surfaceClass) {
    case 1: return {0.22f, 0.28f, 0.34f};
    case 2: return {0.48f, 0.45f, 0.42f};
    case 3: return {0.3f, 0.3f, 0.3f};
    case 4: return {0.5f, 0.49f, 0.46f};
    case 5: return {0.3f, 0.45f, 0.22f};
    default: return {0.66f, 0.63f, 0.58f};
  }
}

SampleRgb AgingPreview(const wh::Fields& f, uint8_t surfaceClass, float years) {
  const SampleRgb base = AgingBase(surfaceClass);
  // a reaches 1 at 50 years, and the darkening q grows with its square root: at 12.5 years
  // sqrt(0.25) = 0.5 halves the exposure sum.
  const float a = std::min(std::max(years / 50.0f, 0.0f), 1.0f);
  const float q = std::min(1.0f, std::sqrt(a) * (f.sheltered * 0.35f * (1.0f - f.rain) + (1.0f - f.open) * 0.55f +
                                                 f.streaks * 0.7f));
  const float wet = std::exp(-f.drop * 0.25f) * ((1.0f - f.open) * 0.5f + f.rain * 0.6f) * (1.0f - f.sun);
  // m starts only once wet passes 0.15 and reaches its full value at wet 0.775 after 12 years; wet
  // 0.4625 at 24 years gives m = 0.5, halfway to the fixed green.
  const float m = std::min(std::max((wet - 0.15f) * 1.6f, 0.0f), 1.0f) * std::min(years / 12.0f, 1.0f);
  return {(1.0f - 0.65f * q) * base.r * (1.0f - m) + 0.16f * m, (1.0f - 0.62f * q) * base.g * (1.0f - m) + 0.3f * m,
          (1.0f - 0.6f * q) * base.b * (1.0f - m) + 0.1f * m};
}

}  // namespace

SampleRgb SampleColour(int show, const wh::Fields& f, uint8_t surfaceClass, float years) {
  switch (show) {
    case kShowSkyView: {
      const float s = f.skyView * 0.9f + 0.1f;
      return {s, s, s};
    }
    case kShowRain: return {0.1f, f.rain * 0.4f + 0.2f, f.rain * 0.75f + 0.25f};
    case kShowSun: return {f.sun * 0.85f + 0.15f, f.sun * 0.7f + 0.12f, 0.2f};
    case kShowStreaks:
      return {0.85f - 0.55f * f.streaks, 0.85f - 0.62f * f.streaks, 0.85f - 0.7f * f.streaks};
    case kShowSheltered:
      return {0.3f + 0.6f * f.sheltered, 0.3f, 0.3f + 0.3f * (1.0f - f.sheltered)};
    default: return AgingPreview(f, surfaceClass, years);
  }
}

uint32_t ShadedSampleColour(int show, const wh::Fields& f, uint8_t surfaceClass, float years, float normalZ) {
  const SampleRgb c = SampleColour(show, f, surfaceClass, years);
  // Vertical faces (normalZ 0) keep 70% of the colour and horizontal faces all of it; normalZ 0.5
  // gives 0.85.
  const float w = std::fabs(normalZ) * 0.3f + 0.7f;
  return PackColour(c.r * w, c.g * w, c.b * w);
}

void WildholdObj::ColourSamples() {
  if (!samplesItem) return;
  displayDirty = 0;
  const TimeValue t = CurrentTime();
  // Without a parameter block, the aging preview at 20 years is shown.
  const int show = pblock2 ? pblock2->GetInt(pb_show, t) : kShowAgingPreview;
  const float years = pblock2 ? pblock2->GetFloat(pb_years, t) : 20.0f;
  PointItem& item = *samplesItem.Get();
  item.positions.clear();
  item.colours.clear();
  // Only samples that also have fields are drawn.
  const std::size_t n = std::min(samples.size(), fields.size());
  if (show != kShowNothing && n > 0) try {
    const Matrix3 inverse = nodeTmValid ? Inverse(nodeTm) : Matrix3();
    item.positions.resize(3 * n);
    item.colours.resize(n);
    // Each index writes only its own three position slots and its own colour slot, so no two
    // ranges share an output.
    wh::ParallelRanges(n, cloudThreads, 20000, [&](std::size_t begin, std::size_t end, unsigned) {
      for (std::size_t i = begin; i < end; ++i) {
        const wh::Sample& s = samples[i];
        const wh::Fields& f = fields[i];
        // The lift is 0.15 metres times f.side, in measured units, along the normal, and is
        // applied before the point goes into object space.
        const float lift = measuredUnitsPerMetre * 0.15f * f.side;
        const Point3 p = Point3(s.position[0] + s.normal[0] * lift, s.position[1] + s.normal[1] * lift,
                                s.position[2] + s.normal[2] * lift) *
                         inverse;
        item.positions[3 * i] = p.x;
        item.positions[3 * i + 1] = p.y;
        item.positions[3 * i + 2] = p.z;
        // Samples without a class entry use class 0.
        const uint8_t surfaceClass = i < sampleClasses.size() ? sampleClasses[i] : 0;
        item.colours[i] = ShadedSampleColour(show, f, surfaceClass, years, s.normal[2]);
      }
    });
  } catch (const std::exception&) {
    // No room for the samples' points: show none, and try again at the next update.
    item.positions.clear();
    item.colours.clear();
    displayDirty = 1;
  }
  // This is raised on every path, including nothing shown and failure, so the item also rebuilds
  // when it becomes empty.
  ++item.changeCounter;
}
