/*
 * Adapts Keyboard and Mouse queries to script calls. Each table entry pairs a script-visible name
 * with a function that reads a key or button number from stack index 1 when it needs one, calls
 * the device, and pushes one boolean, number or point table. Templates over member-function
 * pointers let one wrapper serve the IsPressed, IsTriggered, IsDown and IsUp queries of each
 * device. The two tables end in a null entry and are handed out by GetKeyboardScriptMethods and
 * GetMouseScriptMethods.
 */
#include "input/Input_Script.h"

#include <lua.hpp>

#include "input/Internal_Keyboard.h"
#include "input/Internal_Mouse.h"

namespace Input {

namespace {

// The key or button number in argument 1. False when there is none; a
// number that no int32 holds (NaN, huge) reads as -1, which no key has.
bool ReadNumberArgument(lua_State* L, int32_t& out) {
  // Only a real number counts: a numeric string such as "5" has type LUA_TSTRING and is refused,
  // so the method returns no result.
  if (lua_gettop(L) < 1 || lua_type(L, 1) != LUA_TNUMBER) return false;
  const lua_Number n = lua_tonumber(L, 1);
  // Each bound sits one past an int32 limit, so every value that truncates into range is kept:
  // 65.9 reads as 65 and -0.5 as 0, while NaN fails both comparisons and gives -1.
  out = (n > -2147483649.0 && n < 2147483648.0) ? static_cast<int32_t>(n) : -1;
  return true;
}

int PushBool(lua_State* L, bool value) {
  lua_pushboolean(L, value ? 1 : 0);
  return 1;
}

template <bool (Keyboard::*Query)(int32_t) const>
int KeyQuery(Keyboard& keyboard, lua_State* L) {
  int32_t key = 0;
  // No argument means no result, which the script sees as nil rather than false.
  if (!ReadNumberArgument(L, key)) return 0;
  return PushBool(L, (keyboard.*Query)(key));
}

int AnyKey(Keyboard& keyboard, lua_State* L) { return PushBool(L, keyboard.AnyKey()); }

template <bool (Keyboard::*Find)(int32_t&) const>
int KeySearch(Keyboard& keyboard, lua_State* L) {
  int32_t key = 0;
  if (!(keyboard.*Find)(key)) return 0;
  lua_pushnumber(L, key);
  return 1;
}

int GetKeyAsChar(Keyboard& keyboard, lua_State* L) {
  int32_t key = 0;
  if (!ReadNumberArgument(L, key)) return 0;
  lua_pushnumber(L, keyboard.GetKeyAsChar(key));
  return 1;
}

// A point table: made by the script's "CreatePoint" when it has one, so
// it carries the script side's class name; a plain table otherwise.
int PushPoint(lua_State* L, float x, float y) {
  lua_getglobal(L, "CreatePoint");
  // In each failing case exactly one value is on top (the non-function global, the error from
  // lua_pcall, or the non-table result), so one pop balances the stack before the plain table is
  // made.
  if (!lua_isfunction(L, -1) || lua_pcall(L, 0, 1, 0) != 0 || !lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
  }
  lua_pushnumber(L, x);
  lua_setfield(L, -2, "X");
  lua_pushnumber(L, y);
  lua_setfield(L, -2, "Y");
  return 1;
}

int MouseGetPosition(Mouse& mouse, lua_State* L) {
  const Math::Vector2D p = mouse.GetPosition();
  return PushPoint(L, p.x, p.y);
}
int MouseGetPositionX(Mouse& mouse, lua_State* L) {
  lua_pushnumber(L, mouse.GetPositionX());
  return 1;
}
int MouseGetPositionY(Mouse& mouse, lua_State* L) {
  lua_pushnumber(L, mouse.GetPositionY());
  return 1;
}

template <bool (Mouse::*Flag)() const>
int MouseFlag(Mouse& mouse, lua_State* L) {
  return PushBool(L, (mouse.*Flag)());
}

template <bool (Mouse::*Query)(int32_t) const>
int ButtonQuery(Mouse& mouse, lua_State* L) {
  int32_t button = 0;
  if (!ReadNumberArgument(L, button)) return 0;
  return PushBool(L, (mouse.*Query)(button));
}

const ScriptMethod<Keyboard> kKeyboardMethods[] = {
    {"IsPressed", &KeyQuery<&Keyboard::IsPressed>},
    {"IsTriggered", &KeyQuery<&Keyboard::IsTriggered>},
    {"IsDown", &KeyQuery<&Keyboard::IsDown>},
    {"IsUp", &KeyQuery<&Keyboard::IsUp>},
    {"AnyKey", &AnyKey},
    {"GetPressed", &KeySearch<&Keyboard::GetPressed>},
    {"GetTriggered", &KeySearch<&Keyboard::GetTriggered>},
    {"GetKeyAsChar", &GetKeyAsChar},
    {nullptr, nullptr},
};

const ScriptMethod<Mouse> kMouseMethods[] = {
    {"GetPosition", &MouseGetPosition},
    {"GetPositionX", &MouseGetPositionX},
    {"GetPositionY", &MouseGetPositionY},
    {"IsInWindow", &MouseFlag<&Mouse::IsInWindow>},
    {"IsMoved", &MouseFlag<&Mouse::IsMoved>},
    {"IsCursorVisible", &MouseFlag<&Mouse::IsCursorVisible>},
    {"IsPressed", &ButtonQuery<&Mouse::IsPressed>},
    {"IsTriggered", &ButtonQuery<&Mouse::IsTriggered>},
    {"IsDown", &ButtonQuery<&Mouse::IsDown>},
    {"IsUp", &ButtonQuery<&Mouse::IsUp>},
    {nullptr, nullptr},
};

}  // namespace

const ScriptMethod<Keyboard>* GetKeyboardScriptMethods() { return kKeyboardMethods; }
const ScriptMethod<Mouse>* GetMouseScriptMethods() { return kMouseMethods; }

}  // namespace Input
