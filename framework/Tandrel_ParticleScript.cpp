// Script methods of the particle systems (the reduced game-object list,
// the base's and the system's own) and of the seven emitter classes.
#include "framework/Tandrel_ParticleEmitter.h"
#include "framework/Tandrel_ParticleSystem.h"
#include "framework/Tandrel_ParticleSystemBase.h"
#include "framework/Tandrel_ScriptWrappers.h"
#include "framework/Tandrel_Viewport.h"

namespace Tandrel {

namespace {

namespace Args = ScriptArgs;
namespace Results = ScriptResults;
using PS = ParticleSystem;

// ---- The base ----

int IsInViewport(ParticleSystemBase& o, lua_State* L) {
  // Yields no result when argument 1 is not a viewport; otherwise it returns one boolean.
  Viewport* viewport = nullptr;
  if (!ViewportArgument(L, 1, viewport)) return 0;
  return Results::Bool(L, o.IsInViewport(viewport));
}

// ---- The system: ranges of two values ----

template <void (PS::*Setter)(float, float)>
int SetFloatRange(PS& o, lua_State* L) {
  // Both numbers must parse or the setter is not called; either way the script gets no results
  // back.
  float min = 0.0f;
  float max = 0.0f;
  if (!Args::Float(L, 1, min) || !Args::Float(L, 2, max)) return 0;
  (o.*Setter)(min, max);
  return 0;
}

// Always returns the pair as two numbers, the minimum first.
template <void (PS::*Getter)(float&, float&) const>
int GetFloatRange(PS& o, lua_State* L) {
  float min = 0.0f;
  float max = 0.0f;
  (o.*Getter)(min, max);
  Results::Number(L, min);
  Results::Number(L, max);
  return 2;
}

template <void (PS::*Setter)(const Math::Color&, const Math::Color&)>
int SetColorRange(PS& o, lua_State* L) {
  // Same rule as for the float range: both colours must parse or nothing changes.
  Math::Color min;
  Math::Color max;
  if (!Args::Color(L, 1, min) || !Args::Color(L, 2, max)) return 0;
  (o.*Setter)(min, max);
  return 0;
}

template <void (PS::*Getter)(Math::Color&, Math::Color&) const>
int GetColorRange(PS& o, lua_State* L) {
  Math::Color min;
  Math::Color max;
  (o.*Getter)(min, max);
  // Each colour is pushed as one result, so the script receives two values.
  Results::Color(L, min);
  Results::Color(L, max);
  return 2;
}

template <void (PS::*Setter)(const Math::Vector2D&, const Math::Vector2D&)>
int SetScaleRange(PS& o, lua_State* L) {
  // Scales are read with the point reader, so a script passes them as points.
  Math::Vector2D min;
  Math::Vector2D max;
  if (!Args::Point(L, 1, min) || !Args::Point(L, 2, max)) return 0;
  (o.*Setter)(min, max);
  return 0;
}

template <void (PS::*Getter)(Math::Vector2D&, Math::Vector2D&) const>
int GetScaleRange(PS& o, lua_State* L) {
  Math::Vector2D min;
  Math::Vector2D max;
  (o.*Getter)(min, max);
  Results::Vector(L, min);
  Results::Vector(L, max);
  return 2;
}

int SetEmitter(PS& o, lua_State* L) {
  // An argument that is not a ParticleEmitter is ignored, and the current emitter stays.
  if (ParticleEmitter* emitter = Args::ObjectAs<ParticleEmitter>(L, 1)) o.SetEmitter(emitter);
  return 0;
}

// Pushes the current emitter as one result.
int GetEmitter(PS& o, lua_State* L) { return Results::Object(L, o.GetEmitter()); }

int SetGravity(PS& o, lua_State* L) {
  Math::Vector2D gravity;
  // A missing or unreadable vector leaves the gravity unchanged.
  if (!Args::Point(L, 1, gravity)) return 0;
  o.SetGravity(gravity);
  return 0;
}

// ---- Emitters ----

int GetPositionAndDirection(ParticleEmitter& o, lua_State* L) {
  float dt = 0.0f;
  // Without a dt argument the script gets nothing back.
  if (!Args::Float(L, 1, dt)) return 0;
  Math::Point2D position;
  Math::Vector2D direction;
  // The outputs start default-constructed, so a base emitter with no started script hands back
  // those defaults.
  o.GetPositionAndDirection(dt, position, direction);
  Results::Point(L, position);
  Results::Vector(L, direction);
  return 2;
}

// Clone is virtual, so the result keeps the emitter's shape and a cloned script part.
int CloneEmitter(ParticleEmitter& o, lua_State* L) { return Results::Object(L, o.Clone()); }

}  // namespace

std::vector<ScriptMethod> GetParticleSystemScriptMethods() {
  using B = ParticleSystemBase;
  // Starts from the reduced game-object methods; the particle system's own entries are appended
  // after them.
  std::vector<ScriptMethod> methods = GetReducedGameObjectScriptMethods();
  const std::vector<ScriptMethod> own = {
      {"SaveNetworkData", &SaveNetworkDataMethod},
      {"LoadNetworkData", &LoadNetworkDataMethod},
      {"SetSrcBlendFactor", &Set<&B::SetSrcBlendFactor>},
      {"GetSrcBlendFactor", &Get<&B::GetSrcBlendFactor>},
      {"SetDstBlendFactor", &Set<&B::SetDstBlendFactor>},
      {"GetDstBlendFactor", &Get<&B::GetDstBlendFactor>},
      {"IsInViewport", &Bind<B, &IsInViewport>},
      {"SetHUDObject", &Set<&B::SetHUDObject>},
      {"IsHUDObject", &Get<&B::IsHUDObject>},
      {"SetUseLocalCoordinates", &Set<&B::SetUseLocalCoordinates>},
      {"GetUseLocalCoordinates", &Get<&B::GetUseLocalCoordinates>},
      {"SetEmitter", &Bind<PS, &SetEmitter>},
      {"GetEmitter", &Bind<PS, &GetEmitter>},
      {"SetGravity", &Bind<PS, &SetGravity>},
      {"GetGravity", &GetVector<&PS::GetGravity>},
      {"SetEmissionRate", &Bind<PS, &SetFloatRange<&PS::SetEmissionRate>>},
      {"GetEmissionRate", &Bind<PS, &GetFloatRange<&PS::GetEmissionRate>>},
      {"SetRecycleParticles", &Set<&PS::SetRecycleParticles>},
      {"GetRecycleParticles", &Get<&PS::GetRecycleParticles>},
      {"SetDestroyIfNotRecycling", &Set<&PS::SetDestroyIfNotRecycling>},
      {"GetDestroyIfNotRecycling", &Get<&PS::GetDestroyIfNotRecycling>},
      {"SetParticleStartingColor", &Bind<PS, &SetColorRange<&PS::SetParticleStartingColor>>},
      {"GetParticleStartingColor", &Bind<PS, &GetColorRange<&PS::GetParticleStartingColor>>},
      {"SetParticleEndingColor", &Bind<PS, &SetColorRange<&PS::SetParticleEndingColor>>},
      {"GetParticleEndingColor", &Bind<PS, &GetColorRange<&PS::GetParticleEndingColor>>},
      {"SetParticleLifeTime", &Bind<PS, &SetFloatRange<&PS::SetParticleLifeTime>>},
      {"GetParticleLifeTime", &Bind<PS, &GetFloatRange<&PS::GetParticleLifeTime>>},
      {"SetParticleRotationSpeed", &Bind<PS, &SetFloatRange<&PS::SetParticleRotationSpeed>>},
      {"GetParticleRotationSpeed", &Bind<PS, &GetFloatRange<&PS::GetParticleRotationSpeed>>},
      {"SetParticleSpeed", &Bind<PS, &SetFloatRange<&PS::SetParticleSpeed>>},
      {"GetParticleSpeed", &Bind<PS, &GetFloatRange<&PS::GetParticleSpeed>>},
      {"SetParticleStartingScale", &Bind<PS, &SetScaleRange<&PS::SetParticleStartingScale>>},
      {"GetParticleStartingScale", &Bind<PS, &GetScaleRange<&PS::GetParticleStartingScale>>},
      {"SetParticleEndingScale", &Bind<PS, &SetScaleRange<&PS::SetParticleEndingScale>>},
      {"GetParticleEndingScale", &Bind<PS, &GetScaleRange<&PS::GetParticleEndingScale>>},
      {"SetParticleDirection", &Set<&PS::SetParticleDirection>},
      {"GetParticleDirection", &Get<&PS::GetParticleDirection>},
      {"Reset", &Call<&PS::Reset>},
      {"Clone", &CloneMethod},
      {"WarmUp", &Set<&PS::WarmUp>},
  };
  // Appending keeps the reduced list's order and puts the system's own methods last.
  methods.insert(methods.end(), own.begin(), own.end());
  return methods;
}

// The same six for every emitter class.
std::vector<ScriptMethod> GetEmitterScriptMethods() {
  using E = ParticleEmitter;
  // Every emitter class gets this list; the methods bind to ParticleEmitter, so the shapes'
  // GetPositionAndDirection and Clone are reached through virtual calls.
  return {
      {"ObjectFunction", &ObjectFunctionMethod},
      {"GetPositionAndDirection", &Bind<E, &GetPositionAndDirection>},
      {"Clone", &Bind<E, &CloneEmitter>},
      {"SetScript", &Set<&E::SetScript>},
      {"RunScript", &Call<&E::RunScript>},
      {"AddManagedObject", &Bind<E, &AddManagedObject<E>>},
  };
}

}  // namespace Tandrel
