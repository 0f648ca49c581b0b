// Time of the headless Windows layer: a virtual millisecond clock that only
// tests advance, so everything timed is deterministic.
#pragma once

#include "platform/win/win_types.h"

DWORD GetTickCount();
