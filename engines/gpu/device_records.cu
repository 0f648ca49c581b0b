// Nothing to run: nvcc compiles the records the kernels share with the host code, so
// their layout asserts hold for the device compiler as well as for the host's.
#include "engines/finish/finish.h"
#include "engines/gpu/grid_dev.h"
#include "engines/gpu/layer_dev.h"
#include "engines/gpu/mesh/mesh_dev.h"
#include "engines/gpu/sh_irradiance.h"
#include "engines/gpu/view_dev.h"
