// Script handles: how a script holds an engine object.
//
// Design note. A script sees an engine object as a full userdata whose
// block is one ScriptHandle and whose metatable is the one the
// interpreter's registry keeps under the class's script name ("Sprite",
// "KelRect", ...). A handle holds its object in one of three ways:
//  - counted: a Core::Object. The handle holds one reference, released
//    when the garbage collector frees the userdata, so the object lives as
//    long as any script can reach it.
//  - owned: a copy made for the script (a rectangle, a segment, a mass
//    record, a session description). The collector deletes it.
//  - borrowed: an object whose life the engine decides (collision objects,
//    the collision engine, the HUD) or a script holder's own "self" (a
//    count there would keep the holder alive through its own script).
// Counted and borrowed handles are listed by object; an object's
// destructor calls ForgetScriptObject, which empties every handle of it,
// so a script that kept one finds an empty handle, never a dead object.
//
// Reads go through ToScriptHandle, which accepts only userdata of the
// handle's size whose metatable has the handle collector as "__gc": no
// other userdata, table or number is ever taken for an object. The
// collector is put on a class's metatable the first time an object is
// pushed with it, so what a handle holds is freed even under a metatable
// the binding did not fill.
//
// Core keeps this because every layer pushes objects; the script binding
// (script/Lua_ScriptEngine.h) adds methods, scripts and the interpreter.
// Main thread only.
#pragma once
#include <cstdint>

struct lua_State;

namespace Core {

class Object;

enum ScriptHandleMode : uint8_t {
  kScriptHandleBorrowed = 0,
  kScriptHandleCounted = 1,
  kScriptHandleOwned = 2,
};

struct ScriptHandle {
  void* object;             // as its class pushed it; null once it is gone
  Object* asObject;         // the same object as a Core::Object, or null
  void (*destroy)(void*);   // deletes an owned copy; null otherwise
  uint8_t mode;             // ScriptHandleMode
};

// Pushes a handle of `object` with the metatable registered under
// `className`. A Core::Object (asObject set) is counted unless a
// BorrowedScriptPush is in force; anything else is borrowed. A null object
// gives an empty handle.
void PushScriptHandle(lua_State* state, void* object, Object* asObject, const char* className);

// While one lives, pushes of Core::Objects are borrowed (a holder hands
// itself to its own script as "self").
class BorrowedScriptPush {
 public:
  BorrowedScriptPush();
  ~BorrowedScriptPush();
  BorrowedScriptPush(const BorrowedScriptPush&) = delete;
  BorrowedScriptPush& operator=(const BorrowedScriptPush&) = delete;
};

// The handle at `index`, or null for any value that is not one.
ScriptHandle* ToScriptHandle(lua_State* state, int index);

// Hands the handle on top of the stack (just pushed for `copy`) to the
// script: the collector deletes the copy with `destroy`. Counted handles
// own their object already and are left as they are.
void AdoptScriptHandle(lua_State* state, void* copy, void (*destroy)(void*));

template <class T>
void DeleteScriptCopy(void* copy) {
  delete static_cast<T*>(copy);
}

// Pushes a copy made with new through its own push operation and gives it
// to the script.
template <class T>
void PushCopyToScript(lua_State* state, T* copy) {
  copy->PushToScript(state);
  AdoptScriptHandle(state, copy, &DeleteScriptCopy<T>);
}

// The "__gc" of every class metatable.
int CollectScriptHandle(lua_State* state);

// Empties every counted or borrowed handle of the object (its destructor
// calls this with the pointer it pushed itself with).
namespace detail {
extern int32_t g_listedScriptHandles;
void ForgetListedScriptObject(const void* object);
}  // namespace detail
inline void ForgetScriptObject(const void* object) {
  if (detail::g_listedScriptHandles != 0) detail::ForgetListedScriptObject(object);
}

}  // namespace Core
