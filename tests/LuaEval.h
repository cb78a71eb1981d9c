// Runs a Lua chunk in a test's state and gives its first result through
// tostring, or "error: ..." when it fails to load or run; the stack is left
// as it was.
#pragma once
#include <lua.hpp>

#include <string>

namespace TestLua {

inline std::string Eval(lua_State* L, const std::string& chunk) {
  const int top = lua_gettop(L);
  std::string out;
  if (luaL_loadstring(L, chunk.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
    out = std::string("error: ") + lua_tostring(L, -1);
  } else {
    lua_getglobal(L, "tostring");
    lua_insert(L, -2);
    lua_call(L, 1, 1);
    out = lua_tostring(L, -1);
  }
  lua_settop(L, top);
  return out;
}

}  // namespace TestLua
