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

// Called just before WriteFilesAtomically renames file i into place (`puttingBack`
// false), after SetBeforeRename's hook, and before it puts file i back once a later
// rename failed (true): a nonzero errno it returns fails that rename with it, as the
// system would. An empty function (the default) fails none.
void SetRenameError(std::function<int(std::size_t i, bool puttingBack)> error);

// Makes every exchange of two files, and every rename that may not replace, fail with
// EINVAL, as on a file system that has neither (some network and FUSE file systems);
// false (the default) asks the system.
void SetNoExchange(bool none);

// Makes marking an old file that could not be put back fail, with errno `attribute`
// for its extended attribute (as on a file system without user attributes: ENOTSUP)
// and `mode` for its sticky bit; 0 (the default) asks the system.
void SetKeepSignErrors(int attribute, int mode);

}  // namespace wh::app::testcontrol
