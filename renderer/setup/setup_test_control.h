// Test controls of the render setup's rollouts and statistics; never included by
// plug-in code.
#pragma once

namespace owsetup::testcontrol {

// Forgets the management library (loaded or not), as in a new process: the next
// reading tries to load it again.
void ForgetNvml();
// Forgets the previous processor times and the resolved process-memory query.
void ForgetHostFigures();
inline void ResetLiveStats() {
  ForgetNvml();
  ForgetHostFigures();
}
// Rollout records in the open-rollout registry.
int OpenRolloutCount();

}  // namespace owsetup::testcontrol
