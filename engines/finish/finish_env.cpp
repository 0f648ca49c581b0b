// The environment block of the finish constants, from the job's baked environment.
#include "engines/finish/finish_params.h"

#include "engines/records/render_job.h"

#include <cmath>
#include <cstring>

namespace owfinish {

void CopyEnvLighting(FinishConst& fc, const RenderJob& job) {
    std::memset(&fc.env, 0, sizeof(fc.env));
    const owgpu::EnvImage* image = job.envImage.get();
    if (image == nullptr || image->width0 <= 0) return;

    const int32_t widths[3] = {image->width0, image->width1, image->width2};
    const int32_t heights[3] = {image->height0, image->height1, image->height2};
    const std::vector<float>* levels[3] = {&image->level0, &image->level1, &image->level2};
    fc.env.present = 1;
    for (int i = 0; i < 3; ++i) {
        fc.env.width[i] = widths[i];
        fc.env.height[i] = heights[i];
        // A level shorter than its size says is never handed to the look-ups.
        const bool sized = widths[i] > 0 && heights[i] > 0 &&
                           levels[i]->size() >= static_cast<size_t>(widths[i]) * static_cast<size_t>(heights[i]) * 3;
        fc.env.level[i] = sized ? levels[i]->data() : nullptr;
    }
    fc.env.rotCos = std::cos(job.envRotation);
    fc.env.rotSin = std::sin(job.envRotation);
    fc.env.mul = job.envMul;
    fc.env.showBehind = job.settings.envBg;
    std::memcpy(fc.env.sh, image->shFull, sizeof(fc.env.sh));
}

}  // namespace owfinish
