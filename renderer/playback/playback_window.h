// The playback window: an interactive preview beside the host, at most one per
// process.
#pragma once

// Creates the window, or raises it when it is open.
void OpenPlaybackWindow();
