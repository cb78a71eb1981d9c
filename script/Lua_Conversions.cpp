#include "script/Lua_Conversions.h"

#include <lua.hpp>

namespace {

float NumberField(lua_State* L, int table, const char* name, float fallback) {
  lua_getfield(L, table, name);
  const float value = lua_isnumber(L, -1) ? static_cast<float>(lua_tonumber(L, -1)) : fallback;
  lua_pop(L, 1);
  return value;
}

void SetNumberField(lua_State* L, const char* name, float value) {
  lua_pushnumber(L, value);
  lua_setfield(L, -2, name);
}

// The table returned by the script global `maker`, or a plain table when
// the script defines no such function or it fails.
void PushMadeTable(lua_State* L, const char* maker) {
  lua_getglobal(L, maker);
  if (lua_isfunction(L, -1)) {
    if (lua_pcall(L, 0, 1, 0) == 0 && lua_istable(L, -1)) return;
  }
  lua_pop(L, 1);  // the non-function, the error message or the non-table
  lua_newtable(L);
}

Math::Vector2D ReadXY(lua_State* L, int index) {
  if (!lua_istable(L, index)) return Math::Vector2D();
  const int table = index > 0 ? index : lua_gettop(L) + index + 1;
  return Math::Vector2D(NumberField(L, table, "X", 0.0f), NumberField(L, table, "Y", 0.0f));
}

}  // namespace

Math::Vector2D LuaToPoint(lua_State* state, int index) { return ReadXY(state, index); }

Math::Vector2D LuaToVector(lua_State* state, int index) { return ReadXY(state, index); }

Math::Color LuaToColor(lua_State* state, int index) {
  if (!lua_istable(state, index)) return Math::Color(0.0f, 0.0f, 0.0f, 1.0f);
  const int table = index > 0 ? index : lua_gettop(state) + index + 1;
  return Math::Color(NumberField(state, table, "R", 0.0f), NumberField(state, table, "G", 0.0f),
                     NumberField(state, table, "B", 0.0f), NumberField(state, table, "A", 0.0f));
}

void PushPoint(lua_State* state, const Math::Vector2D& point) {
  PushMadeTable(state, "CreatePoint");
  SetNumberField(state, "X", point.x);
  SetNumberField(state, "Y", point.y);
}

void PushVector(lua_State* state, const Math::Vector2D& vector) {
  PushMadeTable(state, "CreateVector");
  SetNumberField(state, "X", vector.x);
  SetNumberField(state, "Y", vector.y);
}

void PushColor(lua_State* state, const Math::Color& color) {
  PushMadeTable(state, "CreateColor");
  SetNumberField(state, "R", color.R);
  SetNumberField(state, "G", color.G);
  SetNumberField(state, "B", color.B);
  SetNumberField(state, "A", color.A);
}

void* LuaToUserData(lua_State* state, int index, const char* className) {
  if (lua_type(state, index) != LUA_TUSERDATA || lua_objlen(state, index) != sizeof(void*)) return nullptr;
  if (!lua_getmetatable(state, index)) return nullptr;
  luaL_getmetatable(state, className);
  const bool match = !lua_isnil(state, -1) && lua_rawequal(state, -1, -2);
  lua_pop(state, 2);
  return match ? *static_cast<void**>(lua_touserdata(state, index)) : nullptr;
}
