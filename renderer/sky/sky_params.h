// The sky helper's parameter block: ids, the descriptor and its rollout.
#pragma once

#include "platform/host/params/param_block.h"

namespace owsky {

// Parameter ids (stored in scene files: never renumber).
enum SkyParamId : ParamID {
  sky_sunAzimuth = 0,
  sky_sunElevation = 1,
  sky_sunIntensity = 2,
  sky_sunWarmth = 3,
  sky_skyFollowsSun = 4,
  sky_exposure = 5,
  sky_hazeAmount = 6,
  sky_hazeDistance = 7,
  sky_skyLight = 8,
  sky_cloudDensity = 9,
  sky_lightning = 10,
  sky_strikesPerMinute = 11,
  sky_lightningBrightness = 12,
  sky_lightningColor = 13,
  sky_branches = 14,
  sky_reachGround = 15,
  sky_glowInCloud = 16,
  sky_slowMotion = 17,
  sky_iconSize = 18,
};

inline constexpr BlockID kSkyParamsId = 0;
inline constexpr int kSkyParamCount = 19;
inline constexpr int IDD_WILDHOLD_SKY = 8200;
inline constexpr int IDS_WILDHOLD_SKY = 8201;  // the rollout's title, "Wildhold Sky"

// Every parameter with its default, range and control, and the rollout.
class OWSkyParamsDesc : public ParamBlockDesc2 {
public:
  explicit OWSkyParamsDesc(ClassDesc2* owner);
};

extern OWSkyParamsDesc SkyParams;

}  // namespace owsky
