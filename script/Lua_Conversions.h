// Conversions between the engine's value types and script values, and the
// reading of objects that scripts hand to the engine.
//
// Points, vectors and colours travel as tables with the fields "X", "Y"
// and "R", "G", "B", "A". Tables going to a script are made by the script
// globals "CreatePoint", "CreateVector" and "CreateColor" (so that they
// carry the script side's "className"); where a script environment lacks
// one, or it fails, the table is built directly with the same fields and
// class name. Fields are read and written raw: a script's metamethods
// never run (or fail) inside an engine call.
//
// Objects travel as script handles (core/Core_ScriptHandle.h) under the
// metatable the interpreter's registry holds for the class's script name.
#pragma once
#include <string>

#include "core/Core_Object.h"
#include "math/Math_Color.h"
#include "math/Math_Vector2D.h"

struct lua_State;

// The fields "X" and "Y" of the table at `index`; (0, 0) when the value is
// not a table. A table whose field is missing or not a number gives the
// script's argument error for that argument. Read by a binding that the
// dispatch runs (script/Lua_Classes.h), the error leaves the binding as a
// Script::FieldError exception, which destroys its C++ objects on the way,
// and the dispatch raises it once they are gone. Read by any other C
// function, it is raised at once: a jump that skips every C++ frame, so
// such a caller has no C++ object alive (and a protected call around it).
Math::Vector2D LuaToPoint(lua_State* state, int index);
Math::Vector2D LuaToVector(lua_State* state, int index);
// The fields "R", "G", "B", "A"; (0, 0, 0, 1) when the value is not a
// table; a table without one of them raises as above.
Math::Color LuaToColor(lua_State* state, int index);
// Whether the value at `index` is a table with numbers "X" and "Y": what a
// caller that must not raise checks before LuaToPoint or LuaToVector.
bool IsPointTable(lua_State* state, int index);

// Each leaves one new table on the stack.
void PushPoint(lua_State* state, const Math::Vector2D& point);
void PushVector(lua_State* state, const Math::Vector2D& vector);
void PushColor(lua_State* state, const Math::Color& color);

// The object of the handle at `index` when its metatable is the one
// registered under `className`; null for any other value (another class,
// another userdata, an object that is gone).
void* LuaToUserData(lua_State* state, int index, const char* className);
// The Core::Object of any handle at `index`, or null.
Core::Object* LuaToObject(lua_State* state, int index);

namespace Script {

// The argument error of a field check made by a running binding, carried
// to the dispatch as an exception. Trivially destructible, so the dispatch
// keeps a copy in its frame while it raises.
struct FieldError {
  int argument;
  char message[112];
};

// Marks the binding the dispatch runs on `state`; `binding` is the block of
// its first upvalue, which names it. While one lives, a field check made by
// that binding itself throws FieldError instead of raising. A check made
// deeper, by a C function that the binding reaches through the interpreter
// (a call into a script that calls back), runs in its own activation and
// raises as usual. Main thread only, like every script call.
class BindingFrame {
 public:
  BindingFrame(lua_State* state, const void* binding);
  ~BindingFrame();
  BindingFrame(const BindingFrame&) = delete;
  BindingFrame& operator=(const BindingFrame&) = delete;

  // The frame of the binding that is running on `state` right now, if any.
  static const BindingFrame* Running(lua_State* state);

 private:
  lua_State* state_;
  const void* binding_;
  const BindingFrame* outer_;
};

// Reads the number fields `names[0..count)` of the table at `index` into
// `values`; the first one that is missing or not a number gives the number
// check's argument error (thrown as FieldError inside a binding, raised
// elsewhere, as LuaToPoint says); read raw, like every field here.
void CheckNumberFields(lua_State* state, int index, const char* const* names, int count, float* values);
// The same test without raising: a table whose fields are all numbers.
bool HasNumberFields(lua_State* state, int index, const char* const* names, int count);

// Leaves the table the script global `constructor` returns (called with
// no argument), or a new table whose "className" is `className` when
// there is no such function or it fails.
void PushConstructedTable(lua_State* state, const char* constructor, const char* className);
// Pushes the global of that name without running a metamethod: the
// state's own globals, then the table their metatable's __index names (a
// script's private globals fall back to the shared ones so).
void PushRawGlobal(lua_State* state, const char* name);
// The table's "className" (its own field, or one its metatable's __index
// table gives); empty when there is none.
std::string TableClassName(lua_State* state, int index);

}  // namespace Script
