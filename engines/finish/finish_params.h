// Gathering the finish constants of one frame from the settings, the sun and the
// host, and the environment block from the job.
#pragma once

#include "engines/finish/finish.h"
#include "engines/records/finish_const.h"
#include "engines/records/render_settings.h"

struct RenderJob;

namespace owfinish {

// Fills every field from the settings, the sun direction and the host background
// colour: gamma mode 1, linear mode 0 and no environment. Returns out.
FinishConst* BuildFinishParams(FinishConst* out, const RenderSettings& settings, Float3 sunDir,
                               Float3 hostBackground);

// Clears the environment block, then fills it from the job's environment image when
// it has a level 0: sizes, level addresses, rotation, multiplier, show-behind flag
// and irradiance harmonics. The addresses stay valid while the job's image lives.
void CopyEnvLighting(FinishConst& fc, const RenderJob& job);

}  // namespace owfinish
