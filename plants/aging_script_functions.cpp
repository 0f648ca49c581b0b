// The aging script functions forward to the aging modifier through the table it
// fills at load.
#include "plants/aging_script_functions.h"

#include "common/out_of_memory.h"
#include "plants/aging_calls.h"

Value* WildholdAgingInfo(Value** args, int count) {
  check_arg_count(L"wildholdAgingInfo", 1, count);
  // Script errors are the engine's to report; running out of memory becomes one.
  return wh::OutOfMemoryAs<MAXScriptException>("wildholdAgingInfo", [&]() -> Value* {
    INode* node = args[0]->to_node();
    return new String(AgingCalls().agingInfo(node).c_str());
  });
}

// The channel goes on as given: the rollout and the command read 1 to 3 as 0,
// a script asks for exactly the channel it names.
Value* WildholdAgeMaterials(Value** args, int count) {
  if (count < 1 || count > 2) throw ArgCountError(L"wildholdAgeMaterials", 1, count);
  return wh::OutOfMemoryAs<MAXScriptException>("wildholdAgeMaterials", [&]() -> Value* {
    INode* node = args[0]->to_node();
    const int channel = count == 2 ? args[1]->to_int() : 0;
    return BooleanValue(AgingCalls().applyAgedMaterials(node, channel));
  });
}

Value* WildholdAgeTargets(Value** args, int count) {
  check_arg_count(L"wildholdAgeTargets", 1, count);
  return wh::OutOfMemoryAs<MAXScriptException>("wildholdAgeTargets", [&]() -> Value* {
    INode* node = args[0]->to_node();
    return new Integer(AgingCalls().ageTargets(node));
  });
}
