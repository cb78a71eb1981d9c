// Script method tables of the engine classes below the framework (geometry,
// collision, physics). A table maps each script method name to a wrapper
// that reads its arguments from the script stack (from position 1; the
// object itself is not on it), calls the operation and pushes its results,
// returning how many. A call with too few or wrongly typed arguments does
// nothing and returns no result; only a point, colour or size table that
// lacks one of its number fields gives the script's argument error
// (Lua_Conversions.h). The tables are handed to an interpreter by the
// script binding (Lua_Classes.h).
//
// Property tables describe record-like classes whose script fields map
// onto data members: each entry names a field, its accessors and the
// member's byte offset in the object. A getter pushes the member's value
// and returns 1; a setter stores the value at stack index 3 (the stack of
// an assignment: object, key, value) and returns 0. Accessors run straight
// from the dispatch with no C++ object alive, so they may raise a script
// error themselves (a setter given a non-number).
#pragma once
#include <cstddef>
#include <cstdint>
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

using PropertyAccessor = int (*)(lua_State* state, void* member);

// Ended by an entry whose name is null.
struct Property {
  const char* name;
  PropertyAccessor setter;
  PropertyAccessor getter;
  int32_t offset;  // of the member in the object
};

// The typed accessors of the property tables.
int GetFloatProperty(lua_State* state, void* member);
int SetFloatProperty(lua_State* state, void* member);  // a missing value stores 0
int GetBoolProperty(lua_State* state, void* member);   // a uint8 member
int SetBoolProperty(lua_State* state, void* member);   // stored as 0 or 1
int GetIntProperty(lua_State* state, void* member);    // an int32 member
int SetIntProperty(lua_State* state, void* member);    // a missing value stores 0

// Byte offset of a data member, measured on a real object (the classes
// are not standard-layout, so offsetof does not apply).
template <class T, class M>
int32_t MemberOffset(M T::*member) {
  static const T probe{};
  return static_cast<int32_t>(reinterpret_cast<const char*>(&(probe.*member)) -
                              reinterpret_cast<const char*>(&probe));
}

}  // namespace Script
