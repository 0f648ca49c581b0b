// The render elements a render writes: the enabled ones of this renderer's twelve
// kinds that have an output bitmap, in the host's list order.
#pragma once

#include <vector>

class Bitmap;
class IRenderElementMgr;

namespace owelem {

struct ElementOutput {
  int kind = 0;  // 0 to 11
  Bitmap* bitmap = nullptr;
};

// Nothing without a manager or while its elements are switched off; elements of
// any other class (another renderer's) are passed over.
std::vector<ElementOutput> CollectElementOutputs(IRenderElementMgr* manager);

}  // namespace owelem
