// Test controls of the playback window; never included by plug-in code.
#pragma once

namespace owplayback::testcontrol {

// Forgets that the shutdown callback was registered, so that the next opening
// registers it again with a host whose registrations a test reset.
void ForgetShutdownRegistration();

}  // namespace owplayback::testcontrol
