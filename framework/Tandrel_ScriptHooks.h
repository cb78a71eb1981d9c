// Adapter between the framework and the script binding: the few script
// operations that game objects, layers, levels and the game call by name.
//
// Every hook call is made only for a holder whose script exists and runs.
// Until the script binding is built there is no interpreter: no script is
// ever created, none runs, and these calls do nothing. The call points in
// the framework stay exactly where a working binding needs them.
#pragma once

class LuaScript;

namespace Core {
class Object;
}

namespace Tandrel {

// A new script instance (CreateLuaScript); null while no binding exists.
LuaScript* CreateScript();
// Marks the script dead and frees it (DestroyLuaScript); null is ignored.
void DestroyScript(LuaScript* script);
// The script exists and was loaded and started (LuaScript::IsNotRunning is
// false).
bool IsScriptRunning(LuaScript* script);

// Calls the script's global function of that name, protected, with no
// results; a running script is the caller's test.
void CallScriptFunction(LuaScript* script, const char* name);
void CallScriptFunction(LuaScript* script, const char* name, float value);
void CallScriptFunction(LuaScript* script, const char* name, Core::Object* argument);

// Loads a script file (or clones the compiled chunk of `templateScript`)
// into `script` with `self` as its global "self".
void LoadScriptFile(LuaScript* script, LuaScript* templateScript, const char* path, Core::Object* self);
// The loaded script of that path, or null.
LuaScript* FindScript(const char* path);

}  // namespace Tandrel
