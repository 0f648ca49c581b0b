// Test controls of the playback window; never included by plug-in code.
#pragma once

namespace owplayback::testcontrol {

// Calls of OpenPlaybackWindow since the process started.
int OpenRequests();

}  // namespace owplayback::testcontrol
