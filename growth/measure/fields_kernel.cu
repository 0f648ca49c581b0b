#include "growth/measure/fields_kernel.h"

#include "growth/measure/fields_body.h"

namespace wh {
namespace {

__global__ void FieldsKernel(Dev dev, const Sample* samples, int count, KParams params, Fields* fields,
                             unsigned int* overflowCounter, unsigned int* flipCounter) {
    const int i = static_cast<int>(blockIdx.x * blockDim.x + threadIdx.x);
    if (i >= count) return;
    fields[i] = fields::MeasureSample(dev, params, samples[i], overflowCounter, flipCounter);
}

}  // namespace

void LaunchFieldsKernel(const Dev& dev, const Sample* samples, int count, const KParams& params, Fields* fields,
                        unsigned int* overflowCounter, unsigned int* flipCounter) {
    const unsigned blocks = static_cast<unsigned>((count + kFieldsBlockSize - 1) / kFieldsBlockSize);
    OW_LAUNCH(FieldsKernel, dim3(blocks), dim3(kFieldsBlockSize), dev, samples, count, params, fields,
              overflowCounter, flipCounter);
}

}  // namespace wh
