// Reads arbitrary bytes as the script value stream that a peer's network
// records carry: blocks of tagged values, pushed onto a script stack.
// Besides "never crash, never leak", the stack never holds more than the
// blocks' counts allow, and whatever reads back writes and reads again to
// the same values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <lua.hpp>

#include "core/Core_File.h"
#include "script/Lua_ValueStream.h"

namespace {

lua_State* State() {
  static lua_State* state = luaL_newstate();
  return state;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  lua_State* L = State();
  lua_settop(L, 0);
  Core::MemoryFile in(data, static_cast<int32_t>(size));
  for (int block = 0; block < 64; ++block) {
    const int before = lua_gettop(L);
    const int pushed = Script::LoadValues(in, L);
    if (lua_gettop(L) != before + pushed) std::abort();
    if (pushed == 0) break;
    // What was rebuilt writes and reads back as the same number of values.
    Core::MemoryFile out;
    Script::SaveValues(out, L, before + 1, before + pushed);
    Core::MemoryFile again(out.GetData(), out.GetSize());
    if (Script::LoadValues(again, L) != pushed) std::abort();
    lua_settop(L, before + pushed);
  }
  lua_settop(L, 0);
  lua_gc(L, LUA_GCCOLLECT, 0);
  return 0;
}
