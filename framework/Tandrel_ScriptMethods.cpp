/*
 * Argument readers for the script wrappers and name lookup in the method tables. Each reader
 * refuses a value of the wrong type by returning false and leaves `out` unchanged.
 * CallScriptMethod finds the table by class name and then the wrapper by method name.
 */
#include "framework/Tandrel_ScriptMethods.h"

#include <cstring>

#include "framework/Tandrel_ScriptWrappers.h"

namespace Tandrel {

namespace ScriptArgs {

bool Float(lua_State* L, int index, float& out) {
  if (!IsNumber(L, index)) return false;
  out = static_cast<float>(lua_tonumber(L, index));
  return true;
}

bool Int(lua_State* L, int index, int32_t& out) {
  if (!IsNumber(L, index)) return false;
  const lua_Number n = lua_tonumber(L, index);
  // NaN fails both comparisons and is refused. -2147483648.5 passes and truncates to INT32_MIN,
  // while 2147483648.0 is refused, so the cast below never overflows.
  if (!(n > -2147483649.0 && n < 2147483648.0)) return false;
  out = static_cast<int32_t>(n);
  return true;
}

bool Bool(lua_State* L, int index, bool& out) {
  if (!Present(L, index)) return false;
  out = lua_toboolean(L, index) != 0;
  return true;
}

bool String(lua_State* L, int index, Core::String& out) {
  if (!lua_isstring(L, index)) return false;
  size_t length = 0;
  const char* text = lua_tolstring(L, index, &length);
  // Assigned with the length, so text holding zero bytes is kept whole.
  out.assign(text, length);
  return true;
}

bool Point(lua_State* L, int index, Math::Vector2D& out) {
  if (!lua_istable(L, index)) return false;
  out = LuaToPoint(L, index);
  return true;
}

bool Color(lua_State* L, int index, Math::Color& out) {
  if (!lua_istable(L, index)) return false;
  out = LuaToColor(L, index);
  return true;
}

// Any script handle of a Core::Object (its class's metatable carries the
// handle collector, which no other userdata has).
Core::Object* Object(lua_State* L, int index) { return LuaToObject(L, index); }

}  // namespace ScriptArgs

ScriptFunction ScriptMethodTable::Find(const char* name) const {
  if (!name) return nullptr;
  for (const ScriptMethod& method : methods_) {
    // Linear scan that returns on the first match, so a name listed twice finds its first entry.
    if (std::strcmp(method.name, name) == 0) return method.function;
  }
  return nullptr;
}

int CallScriptMethod(const char* className, const char* method, Core::Object& self, lua_State* state) {
  const ScriptMethodTable* table = FindScriptMethodTable(className);
  ScriptFunction function = table ? table->Find(method) : nullptr;
  // Without a table or a method nothing runs, and 0 tells the binding that nothing was pushed.
  return function ? function(self, state) : 0;
}

int EmptyScriptMethod(Core::Object&, lua_State*) { return 0; }

}  // namespace Tandrel
