// The scene of `wildhold sky`: one default cloud deck seen from the ground, with a
// sun in view and the procedural sky behind.
#pragma once

#include "engines/records/render_job.h"

namespace wh::app {

// A job of the given size: one volume holding one deck of default cloud parameters
// over 40 x 40 km, a camera 2 m above the ground looking north 10 degrees up, the
// sun ahead and to the right 24 degrees up, and the sky as background. `smoke`
// shrinks the voxel budget to its minimum for a quick run.
RenderJob MakeDefaultSkyJob(int width, int height, bool elements, bool smoke);

}  // namespace wh::app
