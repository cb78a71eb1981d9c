#include "script/Lua_Classes.h"

#include <lua.hpp>

#include <cstring>
#include <exception>

#include "script/Lua_Conversions.h"

namespace Script {

namespace {

struct MethodRecord {
  Invoker invoke;
  const void* method;
  const char* name;
};

// Leaves the class's metatable on the stack; completes it on first use.
void PushClassMetatable(lua_State* L, const char* className) {
  luaL_newmetatable(L, className);
  lua_pushliteral(L, "__gc");
  lua_rawget(L, -2);
  const bool collector = lua_tocfunction(L, -1) == &Core::CollectScriptHandle;
  lua_pop(L, 1);
  if (!collector) {
    lua_pushliteral(L, "__gc");
    lua_pushcfunction(L, &Core::CollectScriptHandle);
    lua_rawset(L, -3);
  }
  lua_pushliteral(L, "__methods");
  lua_rawget(L, -2);
  const bool hasMethods = lua_istable(L, -1);
  lua_pop(L, 1);
  if (!hasMethods) {
    lua_newtable(L);
    lua_pushliteral(L, "__methods");
    lua_pushvalue(L, -2);
    lua_rawset(L, -4);
    lua_pushliteral(L, "__index");
    lua_pushvalue(L, -2);
    lua_rawset(L, -4);
    lua_pop(L, 1);
    // Scripts read the class name from getmetatable and cannot swap the
    // metatable (or its collector) of an object.
    lua_pushliteral(L, "__metatable");
    lua_pushstring(L, className);
    lua_rawset(L, -3);
  }
}

// Runs the binding with the arguments alone on its stack: [handle, args].
int RunBinding(lua_State* L) {
  const auto* record = static_cast<const MethodRecord*>(lua_touserdata(L, lua_upvalueindex(1)));
  auto* handle = static_cast<Core::ScriptHandle*>(lua_touserdata(L, 1));
  lua_remove(L, 1);
  if (!handle || !handle->object) return 0;
  int results = 0;
  bool failed = false;
  bool badField = false;
  Script::FieldError fieldError{};
  {
    Script::BindingFrame frame(L, record);
    try {
      results = record->invoke(record->method, *handle, L);
    } catch (const Script::FieldError& error) {
      // A point, colour or size table without one of its number fields.
      fieldError = error;
      badField = true;
    } catch (const std::exception&) {
      failed = true;
    } catch (...) {
      failed = true;
    }
  }
  // Raised here, after every C++ object of the binding (and the frame
  // mark) is gone: the jump skips none. The binding's field checks throw
  // instead of raising for this reason.
  if (badField) return luaL_argerror(L, fieldError.argument, fieldError.message);
  if (failed) return luaL_error(L, "%s failed", record->name);
  const int top = lua_gettop(L);
  if (results < 0) results = 0;
  return results > top ? top : results;
}

// A method closure: upvalues record, class metatable, runner.
int CallMethod(lua_State* L) {
  const auto* record = static_cast<const MethodRecord*>(lua_touserdata(L, lua_upvalueindex(1)));
  Core::ScriptHandle* handle = Core::ToScriptHandle(L, 1);
  bool receiver = handle != nullptr;
  if (receiver) {
    lua_getmetatable(L, 1);
    receiver = lua_rawequal(L, -1, lua_upvalueindex(2)) != 0;
    lua_pop(L, 1);
  }
  if (!receiver) return luaL_error(L, "%s needs an object of its class: call it with ':'", record->name);
  if (!handle->object) return 0;  // the object is gone
  const int arguments = lua_gettop(L) - 1;
  // The receiver stays at index 1 of this frame for the whole call.
  lua_pushvalue(L, lua_upvalueindex(3));
  lua_insert(L, 2);
  lua_pushlightuserdata(L, handle);
  lua_insert(L, 3);
  lua_call(L, arguments + 1, LUA_MULTRET);
  return lua_gettop(L) - 1;
}

const Property* FindProperty(lua_State* L, int key) {
  if (lua_type(L, key) != LUA_TSTRING) return nullptr;
  const char* name = lua_tostring(L, key);
  const auto* properties = static_cast<const Property*>(lua_touserdata(L, lua_upvalueindex(2)));
  const auto count = static_cast<std::size_t>(lua_tointeger(L, lua_upvalueindex(3)));
  for (std::size_t i = 0; i < count && properties[i].name; ++i) {
    if (std::strcmp(properties[i].name, name) == 0) return &properties[i];
  }
  return nullptr;
}

void* MemberOf(lua_State* L, const Property& property) {
  Core::ScriptHandle* handle = Core::ToScriptHandle(L, 1);
  if (!handle || !handle->object) return nullptr;
  return static_cast<char*>(handle->object) + property.offset;
}

// __index with properties: (object, key); upvalues methods, properties, count.
int IndexProperty(lua_State* L) {
  if (const Property* property = FindProperty(L, 2)) {
    void* member = MemberOf(L, *property);
    lua_settop(L, 2);
    if (!member || !property->getter) {
      lua_pushnil(L);
      return 1;
    }
    return property->getter(L, member) > 0 ? 1 : 0;
  }
  lua_settop(L, 2);
  lua_rawget(L, lua_upvalueindex(1));
  return 1;
}

// __newindex: (object, key, value).
int NewIndexProperty(lua_State* L) {
  const Property* property = FindProperty(L, 2);
  if (!property || !property->setter) {
    return luaL_error(L, "no field '%s' to set", lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : "?");
  }
  void* member = MemberOf(L, *property);
  lua_settop(L, 3);
  if (member) property->setter(L, member);
  return 0;
}

}  // namespace

void RegisterClass(lua_State* state, const char* className) {
  if (!state || !className) return;
  PushClassMetatable(state, className);
  lua_pop(state, 1);
}

void RegisterMethod(lua_State* state, const char* className, const char* name, Invoker invoker,
                    const void* method) {
  if (!state || !className || !name || !invoker) return;
  PushClassMetatable(state, className);
  const int metatable = lua_gettop(state);
  lua_pushliteral(state, "__methods");
  lua_rawget(state, metatable);
  const int methods = lua_gettop(state);
  lua_getfield(state, methods, name);
  const bool taken = !lua_isnil(state, -1);  // a name listed twice keeps its first entry
  lua_pop(state, 1);
  if (!taken) {
    auto* record = static_cast<MethodRecord*>(lua_newuserdata(state, sizeof(MethodRecord)));
    record->invoke = invoker;
    record->method = method;
    record->name = name;
    lua_pushvalue(state, metatable);
    lua_pushvalue(state, -2);
    lua_pushcclosure(state, &RunBinding, 1);
    lua_pushcclosure(state, &CallMethod, 3);
    lua_setfield(state, methods, name);
  }
  lua_settop(state, metatable - 1);
}

void RegisterProperties(lua_State* state, const char* className, const Property* properties, std::size_t count) {
  if (!state || !className || !properties) return;
  PushClassMetatable(state, className);
  const int metatable = lua_gettop(state);
  lua_pushliteral(state, "__index");
  lua_pushliteral(state, "__methods");
  lua_rawget(state, metatable);
  lua_pushlightuserdata(state, const_cast<Property*>(properties));
  lua_pushinteger(state, static_cast<lua_Integer>(count));
  lua_pushcclosure(state, &IndexProperty, 3);
  lua_rawset(state, metatable);
  lua_pushliteral(state, "__newindex");
  lua_pushnil(state);  // the methods table is not needed for assignments
  lua_pushlightuserdata(state, const_cast<Property*>(properties));
  lua_pushinteger(state, static_cast<lua_Integer>(count));
  lua_pushcclosure(state, &NewIndexProperty, 3);
  lua_rawset(state, metatable);
  lua_settop(state, metatable - 1);
}

// ---- Typed property accessors ----

int GetFloatProperty(lua_State* state, void* member) {
  lua_pushnumber(state, *static_cast<float*>(member));
  return 1;
}

int SetFloatProperty(lua_State* state, void* member) {
  *static_cast<float*>(member) = static_cast<float>(luaL_optnumber(state, 3, 0.0));
  return 0;
}

int GetBoolProperty(lua_State* state, void* member) {
  lua_pushboolean(state, *static_cast<uint8_t*>(member) != 0);
  return 1;
}

int SetBoolProperty(lua_State* state, void* member) {
  *static_cast<uint8_t*>(member) = lua_toboolean(state, 3) ? 1 : 0;
  return 0;
}

int GetIntProperty(lua_State* state, void* member) {
  lua_pushinteger(state, *static_cast<int32_t*>(member));
  return 1;
}

int SetIntProperty(lua_State* state, void* member) {
  const lua_Number value = luaL_optnumber(state, 3, 0.0);
  // Truncated toward zero; what no int32 holds stores 0.
  *static_cast<int32_t*>(member) =
      (value > -2147483649.0 && value < 2147483648.0) ? static_cast<int32_t>(value) : 0;
  return 0;
}

}  // namespace Script
