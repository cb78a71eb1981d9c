/*
 * Writes a run of Lua stack values to a Core::File and pushes them back later. SaveValues writes a
 * 32-bit count and then one tagged entry per value. LoadValues reads the count, bounded by
 * kSmallestEntry, and pushes one value per entry until the count is met or the stream fails.
 * Numbers, booleans and strings come back as they were, and point, vector and colour tables are
 * rebuilt from their numbers. Every other kind keeps only its tag (a table also its class name)
 * and comes back as nil.
 */
#include "script/Lua_ValueStream.h"

#include <lua.hpp>

#include "core/Core_File.h"
#include "core/Core_String.h"
#include "script/Lua_Conversions.h"

namespace Script {

namespace {

// The smallest entry, the tag "nil": length + 3 bytes. The count read is
// bounded by what the stream holds, so a forged count cannot make the
// reader push without end.
constexpr int32_t kSmallestEntry = 7;

// Missing or non-numeric fields are written as 0; rawget ignores metatables.
double NumberField(lua_State* L, int table, const char* name) {
  lua_pushstring(L, name);
  lua_rawget(L, table);
  const double value = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : 0.0;
  lua_pop(L, 1);
  return value;
}

void WriteValue(Core::File& file, lua_State* L, int index) {
  switch (lua_type(L, index)) {
    case LUA_TBOOLEAN:
      file.WriteString("tbool");
      file.WriteUInt8(lua_toboolean(L, index) ? 1 : 0);
      break;
    // Light userdata, functions and full userdata write only their tag; no pointer or object is
    // stored, and ReadValue returns nil for them.
    case LUA_TLIGHTUSERDATA:
      file.WriteString("tldata");
      break;
    case LUA_TNUMBER:
      file.WriteString("tnum");
      file.WriteDouble(lua_tonumber(L, index));
      break;
    case LUA_TSTRING: {
      size_t length = 0;
      const char* text = lua_tolstring(L, index, &length);
      file.WriteString("string");
      file.WriteString(Core::String(text, length));
      break;
    }
    case LUA_TTABLE: {
      // The class name is written for every table, but only points, vectors and colours add their
      // numbers after it.
      const Core::String className = TableClassName(L, index);
      file.WriteString("ttable");
      file.WriteString(className);
      if (className == "Point2D" || className == "Vector2D") {
        file.WriteDouble(NumberField(L, index, "X"));
        file.WriteDouble(NumberField(L, index, "Y"));
      } else if (className == "Color") {
        for (const char* field : {"R", "G", "B", "A"}) file.WriteDouble(NumberField(L, index, field));
      }
      break;
    }
    case LUA_TFUNCTION:
      file.WriteString("tfun");
      break;
    case LUA_TUSERDATA:
      file.WriteString("tuser");
      break;
    default:  // nil, and a coroutine, which has no tag of its own
      file.WriteString("nil");
      break;
  }
}

// Pushes one value read back; false when the stream failed.
bool ReadValue(Core::File& file, lua_State* L) {
  Core::String tag;
  // A failed read of a tag or payload returns false at once. Values LoadValues already pushed stay
  // in place.
  if (!file.ReadString(tag)) return false;
  if (tag == "string") {
    Core::String text;
    if (!file.ReadString(text)) return false;
    lua_pushlstring(L, text.data(), text.size());
  } else if (tag == "tbool") {
    uint8_t value = 0;
    if (!file.ReadUInt8(value)) return false;
    lua_pushboolean(L, value != 0);
  } else if (tag == "tnum") {
    double value = 0.0;
    if (!file.ReadDouble(value)) return false;
    lua_pushnumber(L, value);
  } else if (tag == "ttable") {
    Core::String className;
    if (!file.ReadString(className)) return false;
    double v[4] = {0.0, 0.0, 0.0, 0.0};
    if (className == "Point2D" || className == "Vector2D") {
      if (!file.ReadDouble(v[0]) || !file.ReadDouble(v[1])) return false;
      const Math::Vector2D xy(static_cast<float>(v[0]), static_cast<float>(v[1]));
      if (className == "Point2D") {
        PushPoint(L, xy);
      } else {
        PushVector(L, xy);
      }
    } else if (className == "Color") {
      for (double& channel : v) {
        if (!file.ReadDouble(channel)) return false;
      }
      PushColor(L, Math::Color(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]),
                               static_cast<float>(v[3])));
    } else {
      lua_pushnil(L);  // nothing to rebuild
    }
  } else {
    lua_pushnil(L);  // "nil", and the kinds that carry nothing back
  }
  return true;
}

}  // namespace

void SaveValues(Core::File& file, lua_State* state, int first, int last) {
  // An empty range, or a first below 1, writes nothing, not even a count.
  if (!state || first < 1 || last < first) return;
  file.WriteInt32(last - first + 1);
  for (int i = first; i <= last; ++i) WriteValue(file, state, i);
}

int LoadValues(Core::File& file, lua_State* state) {
  if (!state) return 0;
  int32_t count = 0;
  // A zero count, or one that ReadCount rejects, pushes nothing.
  if (!file.ReadCount(count, kSmallestEntry) || count == 0) return 0;
  // Makes room for every value up front; if it cannot be had, nothing is read.
  if (!lua_checkstack(state, count)) return 0;
  int pushed = 0;
  while (pushed < count && ReadValue(file, state)) ++pushed;
  return pushed;
}

}  // namespace Script
