// Script engine controls for tests: call registered primitives by name,
// collect values, and script the results of executed script text. Never
// included by plug-in code.
#pragma once

#include "platform/host/script/script_values.h"

#include <string>
#include <vector>

namespace simhost::testcontrol {

// Calls the primitive; a script error gives null with its message in error.
Value* CallPrimitive(const MCHAR* name, std::vector<Value*> args, std::string* error = nullptr);
std::vector<MSTR> PrimitiveNames();
// Names registered while a primitive of that name was already registered, once
// per such registration, in order; kept until ResetScripts.
std::vector<MSTR> DuplicatePrimitiveNames();
// Deletes every value made since the last collection (names and constants stay).
void CollectValues();
int LiveValueCount();
// Results of the next ExecuteMAXScriptScript calls, in order.
void QueueScriptResults(std::vector<bool> results);
std::vector<MSTR> ExecutedScripts();
void ResetScripts();

}  // namespace simhost::testcontrol
