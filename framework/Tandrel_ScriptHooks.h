// Adapter between the framework and the script binding: the few script
// operations that game objects, layers, levels, particle emitters and the
// game call by name.
//
// Every hook call is made only for a holder whose script exists and runs.
// Without an open interpreter no script is created, none runs, and these
// calls do nothing. Script files are named by plain file name; the binding
// finds them under Resources/Scripts/ and refuses any other name.
#pragma once

#include "core/Core_String.h"
#include "math/Math_Vector2D.h"

class LuaScript;

namespace Core {
class Object;
}

namespace Tandrel {

// A new script instance (CreateLuaScript); null while no interpreter is open.
LuaScript* CreateScript();
// Marks the script dead and frees it (DestroyLuaScript); null is ignored.
void DestroyScript(LuaScript* script);
// The script exists and was loaded and started (LuaScript::IsNotRunning is
// false).
bool IsScriptRunning(LuaScript* script);

// Calls the script's global function of that name, protected, with no
// results; nothing when the script does not run or has no such function.
void CallScriptFunction(LuaScript* script, const char* name);
void CallScriptFunction(LuaScript* script, const char* name, float value);
void CallScriptFunction(LuaScript* script, const char* name, Core::Object* argument);
// (dt) -> point, vector: the outputs change only when the call succeeds
// and answers with two tables.
bool CallScriptFunctionForPointAndVector(LuaScript* script, const char* name, float dt, Math::Point2D& point,
                                         Math::Vector2D& vector);

// Hands `self` to the script as its global "self" (without a reference:
// the holder owns the script), then runs the compiled chunk of
// `templateScript` when given, else loads the script file `name`.
void LoadScriptFile(LuaScript* script, LuaScript* templateScript, const Core::String& name, Core::Object* self);
// The loaded script of that file, or null (also for a name that is not a
// plain file name).
LuaScript* FindScript(const Core::String& name);

}  // namespace Tandrel
