/*
 * Moves points, vectors and colours between engine value types and script tables, reads script
 * handles back into engine objects, and decides how a failed number-field check is reported. The
 * dispatch constructs a BindingFrame, which links itself into a global chain; CheckNumberFields
 * asks Running whether the current activation is that frame's binding, and throws FieldError if
 * so, otherwise it raises the interpreter's argument error. Outgoing tables come from
 * PushConstructedTable, which prefers the script constructor that PushRawGlobal finds, and are
 * then filled with SetNumberField.
 */
#include "script/Lua_Conversions.h"

#include <lua.hpp>

#include <cstdio>

namespace {

// The innermost live BindingFrame. Each frame saves the previous one and restores it when it is
// destroyed, so nested frames behave as a stack.
const Script::BindingFrame* g_innermostFrame = nullptr;

// Turns a relative index into an absolute one so that later pushes do not shift it. Positive
// indices and pseudo-indices at or below LUA_REGISTRYINDEX pass through unchanged. Example: with 3
// values on the stack, -1 becomes 3.
int Absolute(lua_State* L, int index) {
  return (index < 0 && index > LUA_REGISTRYINDEX) ? lua_gettop(L) + index + 1 : index;
}

// The raw field `name` of the table at `table` (absolute): true with its
// value when it is a number. Leaves the stack as it was.
bool NumberField(lua_State* L, int table, const char* name, float& value) {
  lua_pushstring(L, name);
  lua_rawget(L, table);
  const bool number = lua_isnumber(L, -1) != 0;
  if (number) value = static_cast<float>(lua_tonumber(L, -1));
  lua_pop(L, 1);
  return number;
}

// Expects the target table at the top of the stack; after the key and value are pushed it sits at
// -3, and it stays on the stack afterwards.
void SetNumberField(lua_State* L, const char* name, float value) {
  lua_pushstring(L, name);
  lua_pushnumber(L, value);
  lua_rawset(L, -3);
}

// Field names in the order ReadXY and LuaToColor fill their value arrays.
const char* const kXY[2] = {"X", "Y"};
const char* const kRGBA[4] = {"R", "G", "B", "A"};

// A non-table gives the zero vector without raising; a table must carry both numbers or the check
// reports an error.
Math::Vector2D ReadXY(lua_State* L, int index) {
  if (!lua_istable(L, index)) return Math::Vector2D();
  float v[2];
  Script::CheckNumberFields(L, index, kXY, 2, v);
  return Math::Vector2D(v[0], v[1]);
}

}  // namespace

namespace Script {

BindingFrame::BindingFrame(lua_State* state, const void* binding)
    : state_(state), binding_(binding), outer_(g_innermostFrame) {
  g_innermostFrame = this;
}

BindingFrame::~BindingFrame() { g_innermostFrame = outer_; }

// Returns the innermost frame only when it belongs to this state and the function running at level
// 0 carries the frame's binding as the userdata of its first upvalue. A C function reached through
// a callback fails that test and so raises normally.
const BindingFrame* BindingFrame::Running(lua_State* state) {
  const BindingFrame* frame = g_innermostFrame;
  if (!frame || frame->state_ != state) return nullptr;
  // The running function's first upvalue names its binding.
  lua_Debug activation;
  // With "f", lua_getinfo pushes the running function; the pop after the upvalue check removes it.
  if (!lua_getstack(state, 0, &activation) || !lua_getinfo(state, "f", &activation)) return nullptr;
  const void* binding = nullptr;
  // lua_getupvalue pushes a value only when it succeeds, so the pop happens only in that case.
  if (lua_getupvalue(state, -1, 1)) {
    binding = lua_touserdata(state, -1);
    lua_pop(state, 1);
  }
  lua_pop(state, 1);
  return binding == frame->binding_ ? frame : nullptr;
}

// Nothing with a destructor is alive in this frame, and the converters
// build their result only afterwards: raised here, the error's jump skips
// only frames without objects; thrown, it unwinds a binding's objects.
void CheckNumberFields(lua_State* state, int index, const char* const* names, int count, float* values) {
  // Taken once up front because both NumberField and the error path push values.
  const int table = Absolute(state, index);
  for (int k = 0; k < count; ++k) {
    if (NumberField(state, table, names[k], values[k])) continue;
    // The field is read again only to name its type in the message; a string field, for example,
    // gives "got string".
    lua_pushstring(state, names[k]);
    lua_rawget(state, table);
    const char* got = luaL_typename(state, -1);
    if (BindingFrame::Running(state)) {
      FieldError error{index, {}};
      // snprintf cuts the message to the 112-byte buffer rather than writing past it.
      std::snprintf(error.message, sizeof error.message, "number expected in field \"%s\", got %s", names[k], got);
      // The field value is popped before the throw, so the stack is left balanced for the
      // dispatch.
      lua_pop(state, 1);
      throw error;
    }
    // luaL_argerror does not return; it raises with the message that lua_pushfstring built,
    // reported against the caller's own index.
    luaL_argerror(state, index, lua_pushfstring(state, "number expected in field \"%s\", got %s", names[k], got));
  }
}

// Stops at the first field that is missing or not a number, and never raises.
bool HasNumberFields(lua_State* state, int index, const char* const* names, int count) {
  if (!lua_istable(state, index)) return false;
  const int table = Absolute(state, index);
  float unused = 0.0f;
  for (int k = 0; k < count; ++k)
    if (!NumberField(state, table, names[k], unused)) return false;
  return true;
}

}  // namespace Script

Math::Vector2D LuaToPoint(lua_State* state, int index) { return ReadXY(state, index); }

Math::Vector2D LuaToVector(lua_State* state, int index) { return ReadXY(state, index); }

Math::Color LuaToColor(lua_State* state, int index) {
  // A non-table gives opaque black, with alpha 1.
  if (!lua_istable(state, index)) return Math::Color(0.0f, 0.0f, 0.0f, 1.0f);
  float v[4];
  Script::CheckNumberFields(state, index, kRGBA, 4, v);
  return Math::Color(v[0], v[1], v[2], v[3]);
}

bool IsPointTable(lua_State* state, int index) { return Script::HasNumberFields(state, index, kXY, 2); }

// The fields are set raw after construction, so they override whatever the constructor put in X
// and Y.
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

// Matches by metatable identity with the registry entry for className, so a handle of another
// class fails even if its object has the same layout. A handle whose object is gone gives null.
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

// Checks no class: any script handle yields its object.
Core::Object* LuaToObject(lua_State* state, int index) {
  Core::ScriptHandle* handle = Core::ToScriptHandle(state, index);
  return handle ? handle->asObject : nullptr;
}

namespace Script {

// Reads the global raw. If it is nil, the metatable's __index is searched raw, but only when
// __index is a table; an __index function is never called. Exactly one value is left on the stack
// in every case.
void PushRawGlobal(lua_State* state, const char* name) {
  lua_pushstring(state, name);
  lua_rawget(state, LUA_GLOBALSINDEX);
  // When the globals have no metatable, lua_getmetatable pushes nothing, so the nil from the raw
  // read is what remains.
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
    // No error handler is installed, so a failing constructor leaves its error message, which the
    // pop below removes.
    if (lua_pcall(state, 0, 1, 0) == 0 && lua_istable(state, -1)) return;
  }
  lua_pop(state, 1);  // the non-function, the error message or the non-table
  // Room for five hash entries: className plus up to four fields, as for a colour.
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
  // lua_isstring also accepts numbers, so a numeric className skips the metatable search here and
  // is then rejected by the exact type test below.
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
    // Removes the table's own non-string field, leaving the value found through __index on top.
    lua_remove(state, -2);
  }
  std::string name;
  if (lua_type(state, -1) == LUA_TSTRING) name = lua_tostring(state, -1);
  lua_pop(state, 1);
  return name;
}

}  // namespace Script
