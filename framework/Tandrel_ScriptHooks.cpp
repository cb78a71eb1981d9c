#include "framework/Tandrel_ScriptHooks.h"

namespace Tandrel {

// No interpreter exists in this build: nothing is created, nothing runs.
LuaScript* CreateScript() { return nullptr; }
void DestroyScript(LuaScript*) {}
bool IsScriptRunning(LuaScript*) { return false; }
void CallScriptFunction(LuaScript*, const char*) {}
void CallScriptFunction(LuaScript*, const char*, float) {}
void CallScriptFunction(LuaScript*, const char*, Core::Object*) {}
void LoadScriptFile(LuaScript*, LuaScript*, const char*, Core::Object*) {}
LuaScript* FindScript(const char*) { return nullptr; }

}  // namespace Tandrel
