#include "script/Lua_Conversions.h"

#include <lua.hpp>

namespace {

int Absolute(lua_State* L, int index) {
  return (index < 0 && index > LUA_REGISTRYINDEX) ? lua_gettop(L) + index + 1 : index;
}

float NumberField(lua_State* L, int table, const char* name, float fallback) {
  lua_pushstring(L, name);
  lua_rawget(L, table);
  const float value = lua_isnumber(L, -1) ? static_cast<float>(lua_tonumber(L, -1)) : fallback;
  lua_pop(L, 1);
  return value;
}

void SetNumberField(lua_State* L, const char* name, float value) {
  lua_pushstring(L, name);
  lua_pushnumber(L, value);
  lua_rawset(L, -3);
}

Math::Vector2D ReadXY(lua_State* L, int index) {
  if (!lua_istable(L, index)) return Math::Vector2D();
  const int table = Absolute(L, index);
  return Math::Vector2D(NumberField(L, table, "X", 0.0f), NumberField(L, table, "Y", 0.0f));
}

}  // namespace

Math::Vector2D LuaToPoint(lua_State* state, int index) { return ReadXY(state, index); }

Math::Vector2D LuaToVector(lua_State* state, int index) { return ReadXY(state, index); }

Math::Color LuaToColor(lua_State* state, int index) {
  if (!lua_istable(state, index)) return Math::Color(0.0f, 0.0f, 0.0f, 1.0f);
  const int table = Absolute(state, index);
  return Math::Color(NumberField(state, table, "R", 0.0f), NumberField(state, table, "G", 0.0f),
                     NumberField(state, table, "B", 0.0f), NumberField(state, table, "A", 0.0f));
}

void PushPoint(lua_State* state, const Math::Vector2D& point) {
  Script::PushConstructedTable(state, "CreatePoint", "Point2D");
  SetNumberField(state, "X", point.x);
  SetNumberField(state, "Y", point.y);
}

void PushVector(lua_State* state, const Math::Vector2D& vector) {
  Script::PushConstructedTable(state, "CreateVector", "Vector2D");
  SetNumberField(state, "X", vector.x);
  SetNumberField(state, "Y", vector.y);
}

void PushColor(lua_State* state, const Math::Color& color) {
  Script::PushConstructedTable(state, "CreateColor", "Color");
  SetNumberField(state, "R", color.R);
  SetNumberField(state, "G", color.G);
  SetNumberField(state, "B", color.B);
  SetNumberField(state, "A", color.A);
}

void* LuaToUserData(lua_State* state, int index, const char* className) {
  Core::ScriptHandle* handle = Core::ToScriptHandle(state, index);
  if (!handle || !handle->object || !className) return nullptr;
  index = Absolute(state, index);
  lua_getmetatable(state, index);
  luaL_getmetatable(state, className);
  const bool match = lua_rawequal(state, -1, -2) != 0;
  lua_pop(state, 2);
  return match ? handle->object : nullptr;
}

Core::Object* LuaToObject(lua_State* state, int index) {
  Core::ScriptHandle* handle = Core::ToScriptHandle(state, index);
  return handle ? handle->asObject : nullptr;
}

namespace Script {

void PushRawGlobal(lua_State* state, const char* name) {
  lua_pushstring(state, name);
  lua_rawget(state, LUA_GLOBALSINDEX);
  if (!lua_isnil(state, -1) || !lua_getmetatable(state, LUA_GLOBALSINDEX)) return;
  lua_pushliteral(state, "__index");
  lua_rawget(state, -2);
  if (lua_istable(state, -1)) {
    lua_pushstring(state, name);
    lua_rawget(state, -2);
  } else {
    lua_pushnil(state);
  }
  // [nil, metatable, __index, value] -> [value]
  lua_replace(state, -4);
  lua_pop(state, 2);
}

void PushConstructedTable(lua_State* state, const char* constructor, const char* className) {
  PushRawGlobal(state, constructor);
  if (lua_isfunction(state, -1)) {
    if (lua_pcall(state, 0, 1, 0) == 0 && lua_istable(state, -1)) return;
  }
  lua_pop(state, 1);  // the non-function, the error message or the non-table
  lua_createtable(state, 0, 5);
  lua_pushliteral(state, "className");
  lua_pushstring(state, className);
  lua_rawset(state, -3);
}

std::string TableClassName(lua_State* state, int index) {
  if (!lua_istable(state, index)) return std::string();
  index = Absolute(state, index);
  lua_pushliteral(state, "className");
  lua_rawget(state, index);
  if (!lua_isstring(state, -1) && lua_getmetatable(state, index)) {
    // A class kept in the metatable's __index table.
    lua_pushliteral(state, "__index");
    lua_rawget(state, -2);
    lua_remove(state, -2);
    if (lua_istable(state, -1)) {
      lua_pushliteral(state, "className");
      lua_rawget(state, -2);
      lua_remove(state, -2);
    }
    lua_remove(state, -2);
  }
  std::string name;
  if (lua_type(state, -1) == LUA_TSTRING) name = lua_tostring(state, -1);
  lua_pop(state, 1);
  return name;
}

}  // namespace Script
