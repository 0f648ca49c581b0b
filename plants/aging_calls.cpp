/*
 * Holds the aging call table with do-nothing defaults. Being constinit, it is set up before any
 * module's load code runs and fills it.
 */
#include "plants/aging_calls.h"

namespace {

constinit AgingCallTable gAgingCalls = {
    [](INode*, IParamBlock2*) {},
    [](INode*) { return 0; },
    [](INode*) { return std::wstring(); },
    [](INode*, int) { return false; },
    [](INode*, Object*, TimeValue, Box3&) { return false; },
};

}  // namespace

AgingCallTable& AgingCalls() { return gAgingCalls; }
