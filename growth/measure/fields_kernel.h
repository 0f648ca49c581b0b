// Host entry to the measuring kernel: one device thread per sample, 128 per block.
#pragma once

#include "growth/measure/fields_params.h"
#include "growth/measure/measure_records.h"
#include "growth/measure/surface_sample.h"

namespace wh {

inline constexpr int kFieldsBlockSize = 128;

// Launches FieldsKernel over `count` samples; every pointer is device memory. Launch
// errors are left for cudaGetLastError.
void LaunchFieldsKernel(const Dev& dev, const Sample* samples, int count, const KParams& params, Fields* fields,
                        unsigned int* overflowCounter, unsigned int* flipCounter);

}  // namespace wh
