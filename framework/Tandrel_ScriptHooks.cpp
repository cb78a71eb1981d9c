#include "framework/Tandrel_ScriptHooks.h"

#include <lua.hpp>

#include "platform/PAL_Files.h"
#include "script/Lua_Conversions.h"
#include "script/Lua_ScriptEngine.h"

namespace Tandrel {

LuaScript* CreateScript() { return CreateLuaScript(); }

void DestroyScript(LuaScript* script) { DestroyLuaScript(script); }

bool IsScriptRunning(LuaScript* script) { return script && !script->IsNotRunning(); }

void CallScriptFunction(LuaScript* script, const char* name) { Script::CallFunction(script, name); }

void CallScriptFunction(LuaScript* script, const char* name, float value) {
  Script::CallFunction(script, name, static_cast<double>(value));
}

void CallScriptFunction(LuaScript* script, const char* name, Core::Object* argument) {
  Script::CallFunction(script, name, argument);
}

namespace {

struct PointAndVector {
  Math::Point2D* point;
  Math::Vector2D* vector;
};

void ReadPointAndVector(lua_State* thread, void* context) {
  // Read after the protected call: a result that is not a whole point and
  // vector is left out here rather than raising with nothing to catch it.
  if (!IsPointTable(thread, -2) || !IsPointTable(thread, -1)) return;
  auto* out = static_cast<PointAndVector*>(context);
  *out->point = LuaToPoint(thread, -2);
  *out->vector = LuaToVector(thread, -1);
}

}  // namespace

bool CallScriptFunctionForPointAndVector(LuaScript* script, const char* name, float dt, Math::Point2D& point,
                                         Math::Vector2D& vector) {
  PointAndVector out{&point, &vector};
  return Script::CallFunctionForResults(script, name, dt, 2, &ReadPointAndVector, &out);
}

void LoadScriptFile(LuaScript* script, LuaScript* templateScript, const Core::String& name, Core::Object* self) {
  // The name is checked (and a refusal said) whether or not scripts run.
  const std::string path = Script::ScriptPath(name.ToStdString());
  if (path.empty() || !script) return;
  script->SetGlobalObject("self", self, true);
  if (templateScript && templateScript != script && !templateScript->GetCompiledChunk().empty()) {
    script->CloneFrom(templateScript);
  } else {
    script->LoadFile(path.c_str());
  }
}

LuaScript* FindScript(const Core::String& name) {
  if (!PAL::IsPlainFileName(name.ToStdString())) return nullptr;
  return FindLuaScript(Script::ScriptPath(name.ToStdString()).c_str());
}

}  // namespace Tandrel
