// Start-up registration of the framework classes: before main runs, every
// serialisable framework class enters the class registry under its full
// class name (the name its GetClassName returns) with a create function
// that makes a default object, and every scriptable class's method table
// is filled and offered to the script binding, which hands the tables to
// every interpreter it opens.
//
// All of it sits in this one unit so that it runs in one fixed order (the
// order of the list below; across units the order of static initialisers
// is not defined), and a name registered twice keeps its first record.
// The engine archive is linked whole, so nothing has to name this unit.
#include <cstring>

#include "core/Core_ClassRegistry.h"
#include "framework/Tandrel_Camera.h"
#include "framework/Tandrel_Circle.h"
#include "framework/Tandrel_GameObject.h"
#include "framework/Tandrel_Layer.h"
#include "framework/Tandrel_Level.h"
#include "framework/Tandrel_Line.h"
#include "framework/Tandrel_ParticleEmitter.h"
#include "framework/Tandrel_ParticleSystem.h"
#include "framework/Tandrel_ParticleSystemBase.h"
#include "framework/Tandrel_ScriptMethods.h"
#include "framework/Tandrel_ScriptWrappers.h"
#include "framework/Tandrel_Sprite.h"
#include "framework/Tandrel_Viewport.h"
#include "script/Lua_Classes.h"
#include "script/Lua_ScriptEngine.h"

namespace Tandrel {

namespace {

const Core::ClassRegistration s_classes[] = {
    {"Tandrel::Sprite", &Sprite::Create},
    {"Tandrel::GameObject", &GameObject::Create},
    {"Tandrel::Level", &Level::Create},
    {"Tandrel::Layer", &Layer::Create},
    {"Tandrel::Viewport", &Viewport::Create},
    {"Tandrel::Camera", &Camera::Create},
    {"Tandrel::ParticleEmitter", &ParticleEmitter::Create},
    {"Tandrel::PointEmitter", &PointEmitter::Create},
    {"Tandrel::LineEmitter", &LineEmitter::Create},
    {"Tandrel::CircleEmitter", &CircleEmitter::Create},
    {"Tandrel::DiskEmitter", &DiskEmitter::Create},
    {"Tandrel::RectangleEmitter", &RectangleEmitter::Create},
    {"Tandrel::FilledRectangleEmitter", &FilledRectangleEmitter::Create},
    {"Tandrel::ParticleSystem", &ParticleSystem::Create},
    {"Tandrel::ParticleSystemBase", &ParticleSystemBase::Create},
    {"Tandrel::Circle", &Circle::Create},
    {"Tandrel::Line", &Line::Create},
};

struct Tables {
  std::vector<ScriptMethodTable> tables;
  std::vector<const ScriptMethodTable*> list;
};

Tables BuildTables() {
  Tables t;
  t.tables.reserve(20);
  t.tables.emplace_back("GameObject", GetGameObjectScriptMethods());
  t.tables.emplace_back("Sprite", GetSpriteScriptMethods());
  t.tables.emplace_back("Camera", GetCameraScriptMethods());
  t.tables.emplace_back("ParticleSystem", GetParticleSystemScriptMethods());
  t.tables.emplace_back("Level", GetLevelScriptMethods());
  t.tables.emplace_back("Game", GetGameScriptMethods());
  t.tables.emplace_back("Layer", GetLayerScriptMethods());
  t.tables.emplace_back("Viewport", GetViewportScriptMethods());
  t.tables.emplace_back("SpriteAnimation", GetSpriteAnimationScriptMethods());
  t.tables.emplace_back("KelPlayer", GetKelPlayerScriptMethods());
  t.tables.emplace_back("KelGroup", GetKelGroupScriptMethods());
  t.tables.emplace_back("Sound", GetSoundScriptMethods());
  t.tables.emplace_back("JukeBox", GetJukeBoxScriptMethods());
  for (const char* emitter : {"ParticleEmitter", "PointEmitter", "LineEmitter", "CircleEmitter", "DiskEmitter",
                              "RectangleEmitter", "FilledRectangleEmitter"}) {
    t.tables.emplace_back(emitter, GetEmitterScriptMethods());
  }
  for (const ScriptMethodTable& table : t.tables) t.list.push_back(&table);
  return t;
}

// Filled on first use, which the start-up call below makes happen before
// main.
const Tables& GetTables() {
  static const Tables tables = BuildTables();
  return tables;
}

int InvokeFrameworkMethod(const void* method, Core::ScriptHandle& handle, lua_State* state) {
  Core::Object* object = handle.asObject;
  return object ? static_cast<const ScriptMethod*>(method)->function(*object, state) : 0;
}

// Every framework table under its class name.
void RegisterScriptClasses(lua_State* state) {
  for (const ScriptMethodTable* table : GetTables().list) {
    Script::RegisterClass(state, table->GetClassName());
    for (const ScriptMethod& method : table->GetMethods())
      Script::RegisterMethod(state, table->GetClassName(), method.name, &InvokeFrameworkMethod, &method);
  }
  RegisterNetworkScriptClasses(state);
}

const bool s_registered = (RegisterFrameworkClasses(), true);

}  // namespace

void RegisterFrameworkClasses() {
  (void)s_classes;
  (void)s_registered;
  GetTables();
  Script::AddClassRegistrar(&RegisterScriptClasses);
}

const ScriptMethodTable* FindScriptMethodTable(const char* className) {
  if (!className) return nullptr;
  for (const ScriptMethodTable* table : GetTables().list) {
    if (std::strcmp(table->GetClassName(), className) == 0) return table;
  }
  return nullptr;
}

const std::vector<const ScriptMethodTable*>& GetScriptMethodTables() { return GetTables().list; }

}  // namespace Tandrel
