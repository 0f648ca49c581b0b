// Gathering the finish constants of one frame from the settings, the sun and the host.
#pragma once

#include "engines/finish.h"
#include "engines/finish_const.h"
#include "engines/render_settings.h"

namespace owfinish {

// Fills every field from the settings, the sun direction and the host background
// colour: gamma mode 1, linear mode 0 and no environment. Returns out.
FinishConst* BuildFinishParams(FinishConst* out, const RenderSettings& settings, Float3 sunDir,
                               Float3 hostBackground);

}  // namespace owfinish
