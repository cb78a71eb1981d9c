// Shared pieces of the framework's script wrappers (see
// Tandrel_ScriptMethods.h for the wrapper shape): argument readers that
// refuse what they cannot convert, result pushers, and the adapter that
// turns a typed wrapper into a table entry.
//
// Objects arrive as script handles (core/Core_ScriptHandle.h). Only a
// handle that holds a Core::Object is taken as an object, so a pointer of
// another kind (a collision shape, a mass record) never reaches a
// dynamic_cast.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <tuple>
#include <type_traits>
#include <vector>

#include <lua.hpp>

#include "core/Core_Object.h"
#include "core/Core_String.h"
#include "framework/Tandrel_ScriptMethods.h"
#include "math/Math_Color.h"
#include "math/Math_Vector2D.h"
#include "script/Lua_Conversions.h"

namespace Tandrel {
namespace ScriptArgs {

inline bool Has(lua_State* L, int count) { return lua_gettop(L) >= count; }
inline bool Present(lua_State* L, int index) { return !lua_isnone(L, index); }
inline bool IsNumber(lua_State* L, int index) { return lua_isnumber(L, index) != 0; }

bool Float(lua_State* L, int index, float& out);
// Truncated toward zero; a value no int32 holds (NaN, huge) is refused.
bool Int(lua_State* L, int index, int32_t& out);
// Any present value: nil and false read false, everything else true.
bool Bool(lua_State* L, int index, bool& out);
// Strings and numbers (as text).
bool String(lua_State* L, int index, Core::String& out);
// A table with "X", "Y"; a table without one of them gives the script's
// argument error (script/Lua_Conversions.h).
bool Point(lua_State* L, int index, Math::Vector2D& out);
// A table with "R", "G", "B", "A"; the same error without one of them.
bool Color(lua_State* L, int index, Math::Color& out);

// The object a userdata holds when its class derives from Core::Object;
// null otherwise.
Core::Object* Object(lua_State* L, int index);
template <class T>
T* ObjectAs(lua_State* L, int index) {
  return dynamic_cast<T*>(Object(L, index));
}

// The readers by type, for the generic setters below.
inline bool Read(lua_State* L, int index, float& out) { return Float(L, index, out); }
inline bool Read(lua_State* L, int index, int32_t& out) { return Int(L, index, out); }
inline bool Read(lua_State* L, int index, bool& out) { return Bool(L, index, out); }
inline bool Read(lua_State* L, int index, Core::String& out) { return String(L, index, out); }
inline bool Read(lua_State* L, int index, Math::Vector2D& out) { return Point(L, index, out); }
inline bool Read(lua_State* L, int index, Math::Color& out) { return Color(L, index, out); }

}  // namespace ScriptArgs

namespace ScriptResults {

inline int Bool(lua_State* L, bool value) {
  lua_pushboolean(L, value ? 1 : 0);
  return 1;
}
inline int Number(lua_State* L, double value) {
  lua_pushnumber(L, value);
  return 1;
}
inline int String(lua_State* L, const Core::String& value) {
  lua_pushlstring(L, value.data(), value.size());
  return 1;
}
inline int Point(lua_State* L, const Math::Vector2D& value) {
  PushPoint(L, value);
  return 1;
}
inline int Vector(lua_State* L, const Math::Vector2D& value) {
  PushVector(L, value);
  return 1;
}
inline int Color(lua_State* L, const Math::Color& value) {
  PushColor(L, value);
  return 1;
}
// The object through its push operation; no result for null.
inline int Object(lua_State* L, Core::Object* object) {
  if (!object) return 0;
  object->PushToScript(L);
  return 1;
}
// An array table numbered from 1 (empty for an empty list).
template <class T>
int ObjectList(lua_State* L, const std::vector<T*>& list) {
  lua_createtable(L, static_cast<int>(list.size()), 0);
  int key = 1;
  for (T* object : list) {
    if (!object) continue;
    object->PushToScript(L);
    lua_rawseti(L, -2, key++);
  }
  return 1;
}

// The pushers by type, for the generic getters below.
inline int Push(lua_State* L, bool value) { return Bool(L, value); }
inline int Push(lua_State* L, float value) { return Number(L, value); }
inline int Push(lua_State* L, double value) { return Number(L, value); }
inline int Push(lua_State* L, int32_t value) { return Number(L, value); }
inline int Push(lua_State* L, uint32_t value) { return Number(L, value); }
inline int Push(lua_State* L, uint8_t value) { return Number(L, value); }
inline int Push(lua_State* L, const Core::String& value) { return String(L, value); }
inline int Push(lua_State* L, const Math::Color& value) { return Color(L, value); }

}  // namespace ScriptResults

// A wrapper of class T as a table entry: objects of other classes get 0.
template <class T, int (*F)(T&, lua_State*)>
int Bind(Core::Object& self, lua_State* L) {
  T* object = dynamic_cast<T*>(&self);
  return object ? F(*object, L) : 0;
}

// "AddManagedObject" of any holder of managed objects: an object and its
// name; nothing when either is missing.
template <class T>
int AddManagedObject(T& holder, lua_State* L) {
  Core::Object* object = ScriptArgs::Object(L, 1);
  Core::String name;
  if (!object || !ScriptArgs::String(L, 2, name)) return 0;
  holder.AddManagedObject(object, name);
  return 0;
}

// Generic wrappers made from a member function pointer:
//   Set<&T::SetX>   reads argument 1 as the setter's parameter type;
//   Get<&T::GetX>   pushes the getter's result (numbers, bools, strings,
//                   colours; points and vectors through GetPoint and
//                   GetVector);
//   Call<&T::Do>    runs an operation without arguments, no result.
template <class M>
struct MemberTraits;
template <class T, class R, class... A>
struct MemberTraits<R (T::*)(A...)> {
  using Class = T;
  using Args = std::tuple<std::decay_t<A>...>;
};
template <class T, class R, class... A>
struct MemberTraits<R (T::*)(A...) const> {
  using Class = T;
  using Args = std::tuple<std::decay_t<A>...>;
};

template <auto M>
int Set(Core::Object& self, lua_State* L) {
  using Traits = MemberTraits<decltype(M)>;
  auto* object = dynamic_cast<typename Traits::Class*>(&self);
  std::tuple_element_t<0, typename Traits::Args> value{};
  if (!object || !ScriptArgs::Read(L, 1, value)) return 0;
  (object->*M)(value);
  return 0;
}

template <auto M>
int Get(Core::Object& self, lua_State* L) {
  auto* object = dynamic_cast<typename MemberTraits<decltype(M)>::Class*>(&self);
  return object ? ScriptResults::Push(L, (object->*M)()) : 0;
}

template <auto M>
int GetPoint(Core::Object& self, lua_State* L) {
  auto* object = dynamic_cast<typename MemberTraits<decltype(M)>::Class*>(&self);
  return object ? ScriptResults::Point(L, (object->*M)()) : 0;
}

template <auto M>
int GetVector(Core::Object& self, lua_State* L) {
  auto* object = dynamic_cast<typename MemberTraits<decltype(M)>::Class*>(&self);
  return object ? ScriptResults::Vector(L, (object->*M)()) : 0;
}

template <auto M>
int Call(Core::Object& self, lua_State*) {
  auto* object = dynamic_cast<typename MemberTraits<decltype(M)>::Class*>(&self);
  if (object) (object->*M)();
  return 0;
}

// The per-class parts of the tables (one unit per class family).
std::vector<ScriptMethod> GetGameObjectScriptMethods();
std::vector<ScriptMethod> GetSpriteScriptMethods();
std::vector<ScriptMethod> GetCameraScriptMethods();
std::vector<ScriptMethod> GetParticleSystemScriptMethods();
std::vector<ScriptMethod> GetEmitterScriptMethods();
std::vector<ScriptMethod> GetLevelScriptMethods();
std::vector<ScriptMethod> GetLayerScriptMethods();
std::vector<ScriptMethod> GetViewportScriptMethods();
std::vector<ScriptMethod> GetSpriteAnimationScriptMethods();
std::vector<ScriptMethod> GetGameScriptMethods();
std::vector<ScriptMethod> GetKelPlayerScriptMethods();
std::vector<ScriptMethod> GetKelGroupScriptMethods();
std::vector<ScriptMethod> GetSoundScriptMethods();
std::vector<ScriptMethod> GetJukeBoxScriptMethods();
// The pair tables of the network object ("KelNet") and of a heard session
// ("KelBroadcast"), plain classes outside the tables above.
void RegisterNetworkScriptClasses(lua_State* state);

// The game-object list without the named entries (the subclasses' tables
// start from it).
std::vector<ScriptMethod> GetGameObjectScriptMethodsWithout(std::initializer_list<const char*> leftOut);
// Without the network-owner change and the four record queries.
std::vector<ScriptMethod> GetReducedGameObjectScriptMethods();

// Shared entries of the game-object family.
int SaveNetworkDataMethod(Core::Object& self, lua_State* L);
int LoadNetworkDataMethod(Core::Object& self, lua_State* L);
// Runs a function of the holder's own script; nothing while the holder has
// no running script.
int ObjectFunctionMethod(Core::Object& self, lua_State* L);
// "Clone" of the game-object classes: the object's Clone; a copy with a
// script starts it from the source script's compiled chunk with the copy
// as its "self"; the copy goes to the caller.
int CloneMethod(Core::Object& self, lua_State* L);
// The viewport an "IsInViewport" argument names: a viewport object, or the
// index of one of the current level's viewports. False when it is neither.
class Viewport;
bool ViewportArgument(lua_State* L, int index, Viewport*& out);

}  // namespace Tandrel
