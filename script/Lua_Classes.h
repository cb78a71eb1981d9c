// Class metatables and method dispatch: how a class's method table and
// property table are handed to an interpreter.
//
// Design note. Registering a class makes (or completes) the metatable the
// interpreter's registry keeps under the class's script name, the one its
// objects are pushed with (core/Core_ScriptHandle.h):
//   __gc        the handle collector (releases, deletes or forgets);
//   __index     the class's methods table, or with properties a function
//               that tries the properties first, then the methods;
//   __newindex  with properties only: the setter of the named property.
// Each method is a closure that checks its receiver (a handle under this
// very metatable: "obj:Method()" rather than "obj.Method()"), keeps the
// receiver on its own frame so that a temporary object cannot be
// collected during the call, and runs the binding in a nested frame whose
// stack holds the arguments alone, from index 1. A receiver whose object
// is gone gets no result. A binding's result count is clamped to what it
// pushed. A binding that throws gets the script error "<name> failed"; a
// point, colour or size argument without one of its number fields gets
// the argument error (Lua_Conversions.h). Both are raised by the dispatch
// once the binding's C++ objects are destroyed, never from inside them.
//
// Any library adds its classes the same way: a method table in one of the
// forms below and an invoker that turns a handle into the binding's
// receiver. Tables of Core::Object classes reach their object through
// dynamic_cast, so one table serves a class and its subclasses.
#pragma once
#include <cstddef>
#include <type_traits>

#include "core/Core_Object.h"
#include "script/Lua_MethodTable.h"

struct lua_State;

namespace Script {

// Runs `method` (an entry of some table, kept alive by its owner for the
// interpreter's life) on the object of `handle`; returns the result count.
using Invoker = int (*)(const void* method, Core::ScriptHandle& handle, lua_State* state);

// The metatable of the class, made when missing, with its collector and an
// empty methods table.
void RegisterClass(lua_State* state, const char* className);
void RegisterMethod(lua_State* state, const char* className, const char* name, Invoker invoker,
                    const void* method);
// Entries up to the one whose name is null.
void RegisterProperties(lua_State* state, const char* className, const Property* properties, std::size_t count);

// The handle's object as a T: through its Core::Object for those classes,
// else as pushed. Null for an empty handle or another class.
template <class T>
T* HandleObject(Core::ScriptHandle& handle) {
  if constexpr (std::is_base_of_v<Core::Object, T>) {
    return dynamic_cast<T*>(handle.asObject);
  } else {
    return static_cast<T*>(handle.object);
  }
}

template <class T>
int InvokeMethod(const void* method, Core::ScriptHandle& handle, lua_State* state) {
  T* object = HandleObject<T>(handle);
  return object ? static_cast<const Method<T>*>(method)->call(*object, state) : 0;
}

// Every entry of the table under its class name (or `className`).
template <class T>
void RegisterMethods(lua_State* state, const MethodTable<T>& table, const char* className = nullptr) {
  const char* name = className ? className : table.className;
  RegisterClass(state, name);
  for (std::size_t i = 0; i < table.count; ++i)
    RegisterMethod(state, name, table.methods[i].name, &InvokeMethod<T>, &table.methods[i]);
}

// A table whose last entry has a null name, of entries with `name` and
// `function` (T&, lua_State*).
template <class T, class Entry>
int InvokeEntry(const void* method, Core::ScriptHandle& handle, lua_State* state) {
  T* object = HandleObject<T>(handle);
  return object ? static_cast<const Entry*>(method)->function(*object, state) : 0;
}
template <class T, class Entry>
void RegisterEntries(lua_State* state, const char* className, const Entry* entries) {
  RegisterClass(state, className);
  for (const Entry* e = entries; e && e->name; ++e)
    RegisterMethod(state, className, e->name, &InvokeEntry<T, Entry>, e);
}

}  // namespace Script
