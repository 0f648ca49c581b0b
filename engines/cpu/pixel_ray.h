// The view direction through an image position of a job's camera.
#pragma once

#include "engines/finish/finish.h"

struct RenderJob;

// Unit direction through image position (x, y) in pixels (pixel centres are j + 0.5,
// i + 0.5): -Z for orthographic jobs, else through the perspective image plane.
void PixelRay(const RenderJob& job, float x, float y, owfinish::Float3* direction);
