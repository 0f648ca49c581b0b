/*
 * Builds a unit view direction through an image position from the job's camera axes. Orthographic
 * jobs use a single direction for every pixel. Perspective jobs map the pixel onto an image plane
 * at unit distance along -Z.
 */
#include "engines/cpu/pixel_ray.h"

#include "engines/records/render_job.h"

#include <algorithm>
#include <cmath>

void PixelRay(const RenderJob& job, float x, float y, owfinish::Float3* direction) {
    const float* X = &job.camera[3];
    const float* Y = &job.camera[6];
    const float* Z = &job.camera[9];
    if (job.ortho != 0) {
        *direction = owfinish::Float3{-Z[0], -Z[1], -Z[2]};
        return;
    }
    const float w = static_cast<float>(job.width);
    const float h = static_cast<float>(job.height);
    // t is the half-width of the image plane at unit distance. So a runs from -t at x = 0 to +t at
    // x = w, and a is 0 at the centre column.
    const float t = std::tan(job.fov * 0.5f);
    const float a = (2.0f * x / w - 1.0f) * t;
    // The vertical term is flipped because image rows grow downwards. It is scaled by h / w so
    // that pixels stay square, which means fov spans the width.
    const float b = (1.0f - 2.0f * y / h) * t * (h / w);
    const float d[3] = {a * X[0] + b * Y[0] - Z[0], a * X[1] + b * Y[1] - Z[1], a * X[2] + b * Y[2] - Z[2]};
    // The length is floored at 1e-20 before the square root, so a zero vector gives a finite scale
    // instead of a division by zero.
    const float inv = 1.0f / std::sqrt(std::max(d[0] * d[0] + d[1] * d[1] + d[2] * d[2], 1e-20f));
    *direction = owfinish::Float3{d[0] * inv, d[1] * inv, d[2] * inv};
}
