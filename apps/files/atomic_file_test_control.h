// Test control of the atomic file writer; never used by the command's own code.
#pragma once

#include <cstddef>
#include <functional>

namespace wh::app::testcontrol {

// Called by WriteFilesAtomically just before it renames file i into place, when every
// temporary is written and the outputs' folders are held: a test may change the file
// system there, or raise a signal (an ending one waits for the last rename). An empty
// function (the default) does nothing.
void SetBeforeRename(std::function<void(std::size_t i)> hook);

}  // namespace wh::app::testcontrol
