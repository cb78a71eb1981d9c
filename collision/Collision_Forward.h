// Names the collision headers (and the objects that own collision objects)
// only pass by pointer: the Lua state and script of the save/load and script
// hooks, and the file a saved game is written to.
#pragma once

struct lua_State;
class LuaScript;

namespace Core {
class File;
}
