/*
 * Empties edits, then gives removed and newIds one zero per face, none when the count is negative.
 */
#include "aging/engine/aging_records.h"

#include <algorithm>

namespace wh {

void ClearEdits(MeshEdits& edits, int32_t faceCount) {
    const auto n = static_cast<size_t>(std::max(faceCount, 0));
    edits = MeshEdits{};
    edits.removed.assign(n, 0);
    edits.newIds.assign(n, 0);
}

}  // namespace wh
