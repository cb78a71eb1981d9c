// Argument readers and result pushers of the GUI's script methods. A
// reader refuses (false, nothing written) a value of the wrong type. The
// one script error they give is that of a point, colour or size table
// missing a number field: it leaves the method as an exception and the
// dispatch raises it once the method's objects are gone
// (script/Lua_Conversions.h).
#pragma once
#include <lua.hpp>

#include <cstdint>

#include "core/Core_Object.h"
#include "core/Core_ScriptHandle.h"
#include "core/Core_String.h"
#include "gui/Gui_Paths.h"
#include "math/Math_Color.h"
#include "math/Math_Vector2D.h"
#include "script/Lua_Conversions.h"

namespace GUI {
namespace ScriptArgs {

inline bool Read(lua_State* L, int index, float& out) {
  if (!lua_isnumber(L, index)) return false;
  out = static_cast<float>(lua_tonumber(L, index));
  return true;
}

// Truncated toward zero; a value no int32 holds (NaN, huge) is refused.
inline bool Read(lua_State* L, int index, int32_t& out) {
  if (!lua_isnumber(L, index)) return false;
  const lua_Number n = lua_tonumber(L, index);
  if (!(n > -2147483649.0 && n < 2147483648.0)) return false;
  out = static_cast<int32_t>(n);
  return true;
}

// Any present value: nil and false read false, everything else true.
inline bool Read(lua_State* L, int index, bool& out) {
  if (lua_isnone(L, index)) return false;
  out = lua_toboolean(L, index) != 0;
  return true;
}

// Strings and numbers (as text).
inline bool Read(lua_State* L, int index, Core::String& out) {
  if (!lua_isstring(L, index)) return false;
  size_t length = 0;
  const char* text = lua_tolstring(L, index, &length);
  out.assign(text, length);
  return true;
}

// A table with "X", "Y".
inline bool Read(lua_State* L, int index, Math::Vector2D& out) {
  if (!lua_istable(L, index)) return false;
  out = LuaToPoint(L, index);
  return true;
}

// A table with "R", "G", "B", "A".
inline bool Read(lua_State* L, int index, Math::Color& out) {
  if (!lua_istable(L, index)) return false;
  out = LuaToColor(L, index);
  return true;
}

// A table with "Width", "Height".
inline bool Read(lua_State* L, int index, Size& out) {
  if (!lua_istable(L, index)) return false;
  out = LuaToSize(L, index);
  return true;
}

// The Core::Object a handle holds, or null for any other value.
inline Core::Object* Object(lua_State* L, int index) {
  Core::ScriptHandle* handle = Core::ToScriptHandle(L, index);
  return handle ? handle->asObject : nullptr;
}

inline void Push(lua_State* L, float value) { lua_pushnumber(L, value); }
inline void Push(lua_State* L, int32_t value) { lua_pushinteger(L, value); }
inline void Push(lua_State* L, bool value) { lua_pushboolean(L, value ? 1 : 0); }
inline void Push(lua_State* L, const Core::String& value) { lua_pushlstring(L, value.data(), value.size()); }
inline void Push(lua_State* L, const Math::Vector2D& value) { PushPoint(L, value); }
inline void Push(lua_State* L, const Math::Color& value) { PushColor(L, value); }

}  // namespace ScriptArgs
}  // namespace GUI
