// Wide strings of the host. wchar_t is 4 bytes here, not UTF-16.
#pragma once

#include <string>

using MCHAR = wchar_t;
using MSTR = std::wstring;
#define _M(x) L##x
