/*
 * Describes the sky helper's parameter block from one table. Each row gives a parameter's id,
 * script name, type, default, range, label, control ids and spinner step. The constructor turns
 * every row into a parameter with a check box, a colour swatch or a float spinner. The block is
 * built automatically, and its rollout is made from those controls plus four group boxes.
 */
#include "renderer/sky/sky_params.h"

namespace owsky {
namespace {

enum class Ui { Spin, Check, Swatch };

// One parameter. ctrl1 is the spinner's control id and is 0 on rows without a spinner, and lo, hi
// and step only matter for float rows.
struct Row {
  SkyParamId id;
  const wchar_t* name;
  ParamType2 type;
  float def, lo, hi;
  const wchar_t* label;
  int ctrl0, ctrl1;
  float step;
};

// In dialog order; the spinners take floats.
constexpr Row kRows[kSkyParamCount] = {
    {sky_sunAzimuth, L"sunAzimuth", TYPE_FLOAT, 200.0f, -720.0f, 720.0f, L"Azimuth (deg)", 8210, 8211, 0.5f},
    {sky_sunElevation, L"sunElevation", TYPE_FLOAT, 30.0f, -30.0f, 90.0f, L"Elevation (deg)", 8212, 8213, 0.5f},
    {sky_sunIntensity, L"sunIntensity", TYPE_FLOAT, 1.0f, 0.0f, 20.0f, L"Intensity", 8214, 8215, 0.01f},
    {sky_sunWarmth, L"sunWarmth", TYPE_FLOAT, 0.0f, -1.0f, 1.0f, L"Warmth", 8216, 8217, 0.01f},
    {sky_skyFollowsSun, L"skyFollowsSun", TYPE_BOOL, 1.0f, 0.0f, 1.0f, L"Sky follows the sun", 8218, 0, 0.0f},
    {sky_exposure, L"exposure", TYPE_FLOAT, 1.0f, 0.01f, 64.0f, L"Exposure", 8219, 8220, 0.01f},
    {sky_hazeAmount, L"hazeAmount", TYPE_FLOAT, 0.6f, 0.0f, 1.0f, L"Haze amount", 8221, 8222, 0.01f},
    {sky_hazeDistance, L"hazeDistance", TYPE_FLOAT, 60000.0f, 0.0f, 100000000.0f, L"Haze distance (m)", 8223, 8224,
     100.0f},
    {sky_skyLight, L"skyLight", TYPE_FLOAT, 1.0f, 0.0f, 8.0f, L"Sky light", 8225, 8226, 0.01f},
    {sky_cloudDensity, L"cloudDensity", TYPE_FLOAT, 1.0f, 0.0f, 10.0f, L"Cloud density x", 8227, 8228, 0.01f},
    {sky_lightning, L"lightning", TYPE_BOOL, 0.0f, 0.0f, 1.0f, L"Lightning", 8229, 0, 0.0f},
    {sky_strikesPerMinute, L"strikesPerMinute", TYPE_FLOAT, 8.0f, 0.1f, 600.0f, L"Strikes per minute", 8230, 8231,
     0.5f},
    {sky_lightningBrightness, L"lightningBrightness", TYPE_FLOAT, 1.0f, 0.0f, 50.0f, L"Brightness", 8232, 8233, 0.05f},
    {sky_lightningColor, L"lightningColor", TYPE_RGBA, 0.0f, 0.0f, 0.0f, L"Colour", 8234, 0, 0.0f},
    {sky_branches, L"branches", TYPE_FLOAT, 0.6f, 0.0f, 1.0f, L"Branches", 8235, 8236, 0.02f},
    {sky_reachGround, L"reachGround", TYPE_FLOAT, 0.6f, 0.0f, 1.0f, L"Reach the ground", 8237, 8238, 0.02f},
    {sky_glowInCloud, L"glowInCloud", TYPE_FLOAT, 1.5f, 0.05f, 20.0f, L"Glow in cloud (km)", 8239, 8240, 0.05f},
    {sky_slowMotion, L"slowMotion", TYPE_FLOAT, 1.0f, 1.0f, 100000.0f, L"Slow motion (x)", 8241, 8242, 10.0f},
    {sky_iconSize, L"iconSize", TYPE_FLOAT, 500.0f, 1.0f, 10000000.0f, L"Icon size", 8243, 8244, 10.0f},
};

// Default of the lightning colour. The colour row's own numeric fields are not read.
constexpr AColor kLightningColour(0.78f, 0.84f, 1.0f);

}  // namespace

OWSkyParamsDesc::OWSkyParamsDesc(ClassDesc2* owner)
    : ParamBlockDesc2(kSkyParamsId, L"Parameters", IDS_WILDHOLD_SKY, owner, P_AUTO_CONSTRUCT | P_AUTO_UI, 0) {
  // Parameters are added in table order, which is also the dialog order, and the type picks the
  // control.
  for (const Row& row : kRows) {
    switch (row.type) {
      case TYPE_BOOL:
        // Bool rows turn their float default into an int (1.0f becomes 1, so the sky follows the
        // sun by default) and are not animatable.
        AddParam(row.id, row.name, row.type, 0).Default(static_cast<int>(row.def)).CheckBox(0, row.ctrl0, row.label);
        break;
      case TYPE_RGBA: {
        // The colour is animatable and takes its default from the constant above, not from the
        // row.
        AddParam(row.id, row.name, row.type, P_ANIMATABLE).Default(kLightningColour).ColorSwatch(0, row.ctrl0, row.label);
        break;
      }
      default:
        // Float rows are animatable and limited to [lo, hi], moving by step per spinner click. For
        // example, elevation stays within -30 to 90 and moves by 0.5.
        AddParam(row.id, row.name, row.type, P_ANIMATABLE)
            .Default(row.def)
            .Range(row.lo, row.hi)
            .Spinner(0, EDITTYPE_FLOAT, row.ctrl0, row.ctrl1, row.step, row.label);
        break;
    }
  }
  // Rollout 0 has size 217 by 359. The four titled group boxes are added as extra controls around
  // the generated ones.
  RolloutDef& rollout = AddRollout(0, IDD_WILDHOLD_SKY, L"Wildhold Sky", 217, 359);
  for (const wchar_t* group : {L"Sun", L"Sky and camera", L"Lightning", L"Icon"})
    rollout.extraControls.push_back({0, L"GROUPBOX", group});
}

}  // namespace owsky
