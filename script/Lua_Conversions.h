// Conversions between the engine's value types and script values, and the
// userdata convention of the script binding.
//
// Points, vectors and colours travel as tables with the fields "X", "Y"
// and "R", "G", "B", "A". Tables going to a script are made by the script
// globals "CreatePoint", "CreateVector" and "CreateColor" (so that they
// carry the script side's "className"); a script environment without them
// gets plain tables with the same fields.
//
// Objects travel as userdata of one pointer whose metatable is the one the
// interpreter's registry holds under the class's script name.
#pragma once

#include "math/Math_Color.h"
#include "math/Math_Vector2D.h"

struct lua_State;

// The fields "X" and "Y" of the table at `index`; (0, 0) when the value is
// not a table. A missing or non-numeric field reads as 0.
Math::Vector2D LuaToPoint(lua_State* state, int index);
Math::Vector2D LuaToVector(lua_State* state, int index);
// The fields "R", "G", "B", "A"; (0, 0, 0, 1) when the value is not a
// table.
Math::Color LuaToColor(lua_State* state, int index);

// Each leaves one new table on the stack.
void PushPoint(lua_State* state, const Math::Vector2D& point);
void PushVector(lua_State* state, const Math::Vector2D& vector);
void PushColor(lua_State* state, const Math::Color& color);

// The pointer held by the userdata at `index` when its metatable is the one
// registered under `className`; null for any other value (another class,
// a userdata of another size, a class the interpreter does not know).
void* LuaToUserData(lua_State* state, int index, const char* className);
