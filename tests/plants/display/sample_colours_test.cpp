// Colours of the measured samples per `show` value, the aging preview over the
// years, and the sample item refilled from the object's samples.
#include "display_scene.h"
#include "plants/display/sample_colours.h"

#include <cmath>

using namespace display_test;

namespace {

wh::Fields MakeFields(float skyView, float rain, float sun, float open, float streaks, float sheltered, float drop) {
  return wh::Fields{skyView, rain, sun, open, streaks, sheltered, drop, 0.0f, 1.0f};
}

void ExpectRgb(const SampleRgb& c, float r, float g, float b, const char* what) {
  EXPECT_NEAR(c.r, r, 1e-5f) << what;
  EXPECT_NEAR(c.g, g, 1e-5f) << what;
  EXPECT_NEAR(c.b, b, 1e-5f) << what;
}

TEST(SampleColours, EachShowModeOnFixedFields) {
  const wh::Fields f = MakeFields(0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 1.0f, 2.0f);
  ExpectRgb(SampleColour(kShowSkyView, f, 0, 20.0f), 0.55f, 0.55f, 0.55f, "sky view");
  ExpectRgb(SampleColour(kShowRain, f, 0, 20.0f), 0.1f, 0.4f, 0.625f, "rain");
  ExpectRgb(SampleColour(kShowSun, f, 0, 20.0f), 0.575f, 0.47f, 0.2f, "sun");
  ExpectRgb(SampleColour(kShowStreaks, f, 0, 20.0f), 0.575f, 0.54f, 0.5f, "streaks");
  ExpectRgb(SampleColour(kShowSheltered, f, 0, 20.0f), 0.9f, 0.3f, 0.3f, "sheltered");
  // 6 and any value outside 1..5 show the aging preview.
  const SampleRgb aging = SampleColour(kShowAgingPreview, f, 2, 20.0f);
  for (const int show : {7, -1, 100}) {
    const SampleRgb c = SampleColour(show, f, 2, 20.0f);
    EXPECT_EQ(c.r, aging.r);
    EXPECT_EQ(c.b, aging.b);
  }
}

TEST(SampleColours, AgingPreviewOverTheYears) {
  // A wet, sunless, open-less floor grows full moss after 12 years and grimes
  // with the square root of the years; a dry, open, sunny one keeps its colour.
  const wh::Fields wet = MakeFields(0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
  const wh::Fields dry = MakeFields(1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 50.0f);
  ExpectRgb(SampleColour(kShowAgingPreview, wet, 3, 0.0f), 0.3f, 0.3f, 0.3f, "wet, year 0: the base");
  ExpectRgb(SampleColour(kShowAgingPreview, wet, 3, 50.0f), 0.16f, 0.3f, 0.1f, "wet, year 50: moss");
  const float q = std::sqrt(6.0f / 50.0f) * 0.55f;  // grime at year 6; moss is half grown
  ExpectRgb(SampleColour(kShowAgingPreview, wet, 3, 6.0f), (1 - 0.65f * q) * 0.3f * 0.5f + 0.08f,
            (1 - 0.62f * q) * 0.3f * 0.5f + 0.15f, (1 - 0.6f * q) * 0.3f * 0.5f + 0.05f, "wet, year 6");
  ExpectRgb(SampleColour(kShowAgingPreview, dry, 5, 50.0f), 0.3f, 0.45f, 0.22f, "dry lawn, year 50");
  ExpectRgb(SampleColour(kShowAgingPreview, dry, 1, 0.0f), 0.22f, 0.28f, 0.34f, "class 1");
  ExpectRgb(SampleColour(kShowAgingPreview, dry, 7, 50.0f), 0.66f, 0.63f, 0.58f, "class 7");
  // Steep samples are shaded down to 0.7.
  EXPECT_EQ(ShadedSampleColour(kShowSheltered, MakeFields(0, 0, 0, 0, 0, 1, 0), 0, 0.0f, 0.0f),
            PackColour(0.9f * 0.7f, 0.3f * 0.7f, 0.3f * 0.7f));
  EXPECT_EQ(ShadedSampleColour(kShowSheltered, MakeFields(0, 0, 0, 0, 0, 1, 0), 0, 0.0f, -1.0f),
            PackColour(0.9f, 0.3f, 0.3f));
}

class SampleItem : public DisplayScene {
protected:
  // Two samples on a floor at the origin, measured on the front and the back.
  static void FillSamples(WildholdObj* obj) {
    obj->samples = {wh::Sample{{10, 0, 0}, {0, 0, 1}, 0, 1.0f}, wh::Sample{{20, 0, 0}, {0, 0, 1}, 0, 1.0f}};
    obj->fields = {MakeFields(1, 0, 0, 0, 0, 0, 0), MakeFields(0, 0, 0, 0, 0, 0, 0)};
    obj->fields[1].side = -1.0f;
    obj->sampleClasses = {0, 0};
    obj->measuredUnitsPerMetre = 2.0f;
  }
};

TEST_F(SampleItem, PointsFloatOffTheMeasuredSideInObjectSpace) {
  WildholdObj* obj = AddBarePlant();
  FillSamples(obj);
  obj->pblock2->SetValue(pb_show, 0, kShowSkyView);
  obj->samplesItem.Ensure();
  obj->nodeTm = TransMatrix(Point3(5.0f, 0.0f, 0.0f));
  obj->nodeTmValid = 1;
  obj->ColourSamples();
  EXPECT_EQ(obj->displayDirty, 0);
  const PointItem& item = *obj->samplesItem.Get();
  ASSERT_EQ(item.VertexCount(), 2u);
  EXPECT_EQ(item.positions[0], 5.0f);
  EXPECT_NEAR(item.positions[2], 0.3f, 1e-6f);  // 0.15 m at 2 units per metre
  EXPECT_NEAR(item.positions[5], -0.3f, 1e-6f);
  EXPECT_EQ(item.colours[0], PackColour(1.0f, 1.0f, 1.0f));
  EXPECT_EQ(item.colours[1], PackColour(0.1f, 0.1f, 0.1f));
  EXPECT_EQ(item.changeCounter, 1u);

  obj->pblock2->SetValue(pb_show, 0, kShowNothing);
  obj->ColourSamples();
  EXPECT_EQ(item.VertexCount(), 0u);
  EXPECT_EQ(item.changeCounter, 2u);
}

}  // namespace
