// Test control of the replace check; never used by the command's own code.
#pragma once

namespace wh::app::testcontrol {

// Makes every statx call of ReplaceRefusal fail with `err`, as older kernels (ENOSYS)
// and some seccomp filters (EPERM) make it fail; 0 (the default) asks the system.
void SetStatxError(int err);

}  // namespace wh::app::testcontrol
