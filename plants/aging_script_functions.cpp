// The aging script functions forward to the aging modifier through the table it
// fills at load.
#include "plants/aging_script_functions.h"

#include "plants/aging_calls.h"

#include <new>

namespace {

// Script errors are the engine's to report; anything else of ours stops here.
template <class Body>
Value* Guarded(const char* name, Body body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    throw MAXScriptException(std::string(name) + ": out of memory");
  }
}

}  // namespace

Value* WildholdAgingInfo(Value** args, int count) {
  check_arg_count(L"wildholdAgingInfo", 1, count);
  return Guarded("wildholdAgingInfo", [&]() -> Value* {
    INode* node = args[0]->to_node();
    return new String(AgingCalls().agingInfo(node).c_str());
  });
}

// The channel goes on as given: the rollout and the command read 1 to 3 as 0,
// a script asks for exactly the channel it names.
Value* WildholdAgeMaterials(Value** args, int count) {
  if (count < 1 || count > 2) throw ArgCountError(L"wildholdAgeMaterials", 1, count);
  return Guarded("wildholdAgeMaterials", [&]() -> Value* {
    INode* node = args[0]->to_node();
    const int channel = count == 2 ? args[1]->to_int() : 0;
    return BooleanValue(AgingCalls().applyAgedMaterials(node, channel));
  });
}

Value* WildholdAgeTargets(Value** args, int count) {
  check_arg_count(L"wildholdAgeTargets", 1, count);
  return Guarded("wildholdAgeTargets", [&]() -> Value* {
    INode* node = args[0]->to_node();
    return new Integer(AgingCalls().ageTargets(node));
  });
}
