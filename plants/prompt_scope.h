// A message on the host's prompt line for as long as a scope lasts.
#pragma once

#include "platform/host/core/interface.h"

class PromptScope {
public:
  explicit PromptScope(const MCHAR* text) : ip_(GetCOREInterface()) {
    if (ip_) ip_->PushPrompt(text);
  }
  ~PromptScope() {
    if (ip_) ip_->PopPrompt();
  }
  PromptScope(const PromptScope&) = delete;
  PromptScope& operator=(const PromptScope&) = delete;

private:
  Interface* ip_;
};
