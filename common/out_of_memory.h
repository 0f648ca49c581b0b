// Boundaries that speak one kind of error: an allocation failure inside a call
// becomes that error, named after the call, so nothing else crosses the boundary.
#pragma once

#include <new>
#include <string>

namespace wh {

// Runs body and answers its result; std::bad_alloc from it is thrown again as
// Error("<name>: out of memory").
template <class Error, class Body>
decltype(auto) OutOfMemoryAs(const char* name, Body&& body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    throw Error(std::string(name) + ": out of memory");
  }
}

}  // namespace wh
