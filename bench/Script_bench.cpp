// The script binding's two hot paths: a script calling an engine method
// (receiver check, anchored call, binding) and the engine calling a script
// hook once per object per frame. Goal: a method call costs at most 8
// times a call of a plain Lua C function (math.abs) from the same loop. A
// method call runs two C frames where math.abs runs one (the receiver
// stays anchored in the first while the binding sees its arguments alone
// in the second), checks the receiver's metatable and casts it to the
// table's class; about 6 times was measured.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <lua.hpp>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench/BenchRatios.h"

#include "framework/Tandrel_GameObject.h"
#include "script/Lua_ScriptEngine.h"

namespace {

constexpr int kCallsPerRun = 1000;

// Runs `body` kCallsPerRun times inside one Lua loop per iteration.
void RunLoop(benchmark::State& state, const std::string& body) {
  Script::OpenInterpreter();
  lua_State* L = GetMasterLuaState();
  Core::SmartPointer<Tandrel::GameObject> object = new ("Script_bench", __LINE__) Tandrel::GameObject();
  object->PushToScript(L);
  lua_setglobal(L, "obj");
  const std::string chunk = "local obj, abs = obj, math.abs for i = 1, " + std::to_string(kCallsPerRun) + " do " +
                            body + " end";
  luaL_loadstring(L, chunk.c_str());
  const int function = lua_gettop(L);
  for (auto _ : state) {
    lua_pushvalue(L, function);
    if (lua_pcall(L, 0, 0, 0) != 0) state.SkipWithError(lua_tostring(L, -1));
  }
  state.SetItemsProcessed(state.iterations() * kCallsPerRun);
  lua_settop(L, 0);
  Script::CloseInterpreter();
}

void BM_ScriptMethodCall(benchmark::State& state) { RunLoop(state, "obj:GetPositionX()"); }
void BM_ScriptPlainCFunctionCall(benchmark::State& state) { RunLoop(state, "abs(i)"); }

void BM_HookCall(benchmark::State& state) {
  Script::OpenInterpreter();
  const std::string path = Script::ScriptPath("zvbench_" + std::to_string(getpid()) + "_update.lua");
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << "function Update(dt) t = (t or 0) + dt end\n";
  LuaScript* script = CreateLuaScript();
  script->LoadFile(path.c_str());
  for (auto _ : state) Script::CallFunction(script, "Update", 0.016);
  state.SetItemsProcessed(state.iterations());
  DestroyLuaScript(script);
  Script::CloseInterpreter();
  std::filesystem::remove(path);
}

}  // namespace

BENCHMARK(BM_ScriptMethodCall);
BENCHMARK(BM_ScriptPlainCFunctionCall);
BENCHMARK(BM_HookCall);

namespace {
const int kRatios = BenchRatios::Add("script method call / plain C function call", "BM_ScriptMethodCall",
                                     "BM_ScriptPlainCFunctionCall", "at most 8");
}  // namespace
