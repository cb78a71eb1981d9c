// Script method tables of the engine classes below the framework (geometry,
// collision, physics). A table maps each script method name to a wrapper
// that reads its arguments from the script stack (from position 1; the
// object itself is not on it), calls the operation and pushes its results,
// returning how many. A call with too few or wrongly typed arguments does
// nothing and returns no result. The tables are handed to an interpreter by
// the script binding.
#pragma once
#include <cstddef>
#include <cstring>

struct lua_State;

namespace Script {

template <class T>
struct Method {
  const char* name;
  int (*call)(T& self, lua_State* state);
};

template <class T>
struct MethodTable {
  const char* className;  // the metatable name objects are pushed with
  const Method<T>* methods;
  std::size_t count;

  // First entry of that name, or null.
  const Method<T>* Find(const char* name) const {
    for (std::size_t i = 0; i < count; ++i)
      if (std::strcmp(methods[i].name, name) == 0) return &methods[i];
    return nullptr;
  }
};

}  // namespace Script
