// Test controls of the bridges; never included by plug-in code.
#pragma once

namespace owbridge::testcontrol {

// Forgets both cached tables and both deferred-load flags, as in a new process.
void ForgetBridges();

}  // namespace owbridge::testcontrol
