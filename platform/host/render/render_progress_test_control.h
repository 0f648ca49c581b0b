// The host's progress display of a render, scripted: it records what the renderer
// showed and answers RENDPROG_ABORT from a chosen call on, as a user pressing
// Cancel would. Never included by plug-in code.
#pragma once

#include "platform/host/render/renderer.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace simhost::testcontrol {

class ScriptedProgress : public RendProgressCallback {
public:
  // Calls of Progress from the n-th on (1 = the first) answer RENDPROG_ABORT; 0 never.
  void AbortAtCall(int n) { abortAt_ = n; }
  // Runs at every call of Progress, before it answers (to change the world mid-render).
  void OnProgress(std::function<void(int call, int done, int total)> hook) { hook_ = std::move(hook); }

  void SetTitle(const MCHAR* title) override { titles.emplace_back(title ? title : L""); }
  int Progress(int done, int total) override {
    calls.emplace_back(done, total);
    const int call = static_cast<int>(calls.size());
    if (hook_) hook_(call, done, total);
    return abortAt_ > 0 && call >= abortAt_ ? RENDPROG_ABORT : RENDPROG_CONTINUE;
  }

  std::vector<MSTR> titles;
  std::vector<std::pair<int, int>> calls;  // done, total

private:
  int abortAt_ = 0;
  std::function<void(int, int, int)> hook_;
};

}  // namespace simhost::testcontrol
