// The core interface's command-mode stack.
#include "platform/host/core/interface.h"
#include "platform/host/modes/mode_state.h"

#include "platform/host/core/host_test_control.h"

#include <algorithm>
#include <vector>

namespace {

// Every live mode, in construction order. Never freed: modes that are statics
// of a library can go after the host's own statics.
std::vector<CommandMode*>& LiveModes() {
  static auto* modes = new std::vector<CommandMode*>();
  return *modes;
}

// The host rebuilds the foreground when the entering mode asks for it.
void Enter(simhost::ModeState& s, CommandMode* mode, CommandMode* old) {
  s.sequenceMode = nullptr;
  s.nextPoint = 0;
  if (old && mode->ChangeFG(old)) ++s.foregroundChanges;
  mode->EnterMode();
}

}  // namespace

CommandMode::CommandMode() { LiveModes().push_back(this); }

CommandMode::~CommandMode() { std::erase(LiveModes(), this); }

CommandMode* Interface::GetCommandMode() { return modes_->stack.back(); }

void Interface::SetCommandMode(CommandMode* mode) {
  simhost::ModeState& s = *modes_;
  CommandMode* old = s.stack.back();
  if (!mode || mode == old) return;
  old->ExitMode();
  // The mode is current once; ExitMode may have changed the stack.
  std::erase(s.stack, mode);
  if (s.stack.empty()) s.stack.push_back(&s.select);
  s.stack.back() = mode;
  Enter(s, mode, old);
}

void Interface::PushCommandMode(CommandMode* mode) {
  simhost::ModeState& s = *modes_;
  CommandMode* old = s.stack.back();
  if (!mode || mode == old) return;
  old->ExitMode();
  std::erase(s.stack, mode);
  s.stack.push_back(mode);
  Enter(s, mode, old);
}

void Interface::PopCommandMode() {
  simhost::ModeState& s = *modes_;
  CommandMode* old = s.stack.back();
  if (old == &s.select && s.stack.size() == 1) return;
  old->ExitMode();
  if (!s.stack.empty() && s.stack.back() == old) s.stack.pop_back();
  if (s.stack.empty()) s.stack.push_back(&s.select);
  Enter(s, s.stack.back(), old);
}

void Interface::SetStdCommandMode(int) { SetCommandMode(&modes_->select); }

void Interface::DeleteMode(CommandMode* mode) {
  simhost::ModeState& s = *modes_;
  if (!mode || mode == &s.select) return;
  const bool current = s.stack.back() == mode;
  if (current) mode->ExitMode();
  std::erase(s.stack, mode);
  if (s.stack.empty()) s.stack.push_back(&s.select);
  // The deleted mode may be on its way out: the next one is not asked about it.
  if (current) Enter(s, s.stack.back(), nullptr);
}

namespace simhost::testcontrol {

CommandMode* FindCommandMode(int id) {
  for (CommandMode* mode : LiveModes())
    if (mode->ID() == id) return mode;
  return nullptr;
}

}  // namespace simhost::testcontrol
