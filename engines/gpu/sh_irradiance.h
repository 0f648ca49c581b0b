// Irradiance from the environment's 9-coefficient spherical harmonics: Begin lights
// the clouds' sky and ground ambient with it, and the kernels evaluate the same
// function, so host and device share this one definition and operation order.
#pragma once

#include "common/host_device.h"
#include "engines/records/finish_const.h"
#include "platform/cuda/runtime.h"

namespace owgpu {

// The harmonics of `env` in direction d, turned about z by minus the environment's
// rotation; each channel clamped at 0 and times the environment multiplier.
WH_HD inline float3 EvalShIrradiance(const owfinish::FinishEnv& env, float3 d) {
    const float x = d.x * env.rotCos + d.y * env.rotSin;
    const float y = d.y * env.rotCos - d.x * env.rotSin;
    const float z = d.z;
    const float basis[9] = {0.282095f,
                            0.488603f * y,
                            0.488603f * z,
                            0.488603f * x,
                            1.092548f * x * y,
                            1.092548f * y * z,
                            0.315392f * (3.0f * z * z - 1.0f),
                            1.092548f * x * z,
                            0.546274f * (x * x - y * y)};
    float out[3];
    for (int j = 0; j < 3; ++j) {
        float sum = 0.0f;
        for (int k = 0; k < 9; ++k) sum += env.sh[3 * k + j] * basis[k];
        out[j] = (sum > 0.0f ? sum : 0.0f) * env.mul;
    }
    return make_float3(out[0], out[1], out[2]);
}

}  // namespace owgpu
