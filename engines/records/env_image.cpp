/*
 * Hands each caller a fresh, default-constructed EnvImage owned through a shared pointer.
 */
#include "engines/records/env_image.h"

namespace owgpu {

std::shared_ptr<EnvImage> MakeEnvImage() { return std::make_shared<EnvImage>(); }

}  // namespace owgpu
