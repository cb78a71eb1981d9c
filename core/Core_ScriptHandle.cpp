#include "core/Core_ScriptHandle.h"

#include <lua.hpp>

#include <unordered_map>

#include "core/Core_Object.h"

namespace Core {

namespace detail {
int32_t g_listedScriptHandles = 0;
}  // namespace detail

namespace {

int32_t g_borrowDepth = 0;

// Counted and borrowed handles by the object they name (a Core::Object by
// its Core::Object pointer, anything else by the pointer it was pushed
// with: the one its destructor forgets).
std::unordered_multimap<const void*, ScriptHandle*>& Listed() {
  static auto* listed = new std::unordered_multimap<const void*, ScriptHandle*>();  // outlives every handle
  return *listed;
}

const void* KeyOf(const ScriptHandle& handle) {
  return handle.asObject ? static_cast<const void*>(handle.asObject) : handle.object;
}

void List(ScriptHandle* handle) {
  Listed().emplace(KeyOf(*handle), handle);
  ++detail::g_listedScriptHandles;
}

void Unlist(ScriptHandle* handle) {
  if (!handle->object) return;  // forgotten: already off the list
  auto range = Listed().equal_range(KeyOf(*handle));
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second == handle) {
      Listed().erase(it);
      --detail::g_listedScriptHandles;
      return;
    }
  }
}

// Leaves the class's metatable on the stack, made when the interpreter has
// none under that name, with the collector as its "__gc".
void PushClassMetatable(lua_State* L, const char* className) {
  luaL_newmetatable(L, className ? className : "Object");
  lua_pushliteral(L, "__gc");
  lua_rawget(L, -2);
  const bool installed = lua_tocfunction(L, -1) == &CollectScriptHandle;
  lua_pop(L, 1);
  if (!installed) {
    lua_pushliteral(L, "__gc");
    lua_pushcfunction(L, &CollectScriptHandle);
    lua_rawset(L, -3);
  }
}

}  // namespace

void PushScriptHandle(lua_State* state, void* object, Object* asObject, const char* className) {
  if (!state) return;
  // Everything that can fail inside Lua happens before the handle takes a
  // reference or is listed.
  PushClassMetatable(state, className);
  auto* handle = static_cast<ScriptHandle*>(lua_newuserdata(state, sizeof(ScriptHandle)));
  handle->object = object;
  handle->asObject = object ? asObject : nullptr;
  handle->destroy = nullptr;
  handle->mode = kScriptHandleBorrowed;
  lua_pushvalue(state, -2);
  lua_setmetatable(state, -2);
  lua_remove(state, -2);
  if (!object) return;
  if (handle->asObject && g_borrowDepth == 0) {
    handle->asObject->AddRef();
    handle->mode = kScriptHandleCounted;
  }
  List(handle);
}

BorrowedScriptPush::BorrowedScriptPush() { ++g_borrowDepth; }
BorrowedScriptPush::~BorrowedScriptPush() { --g_borrowDepth; }

ScriptHandle* ToScriptHandle(lua_State* state, int index) {
  if (!state) return nullptr;
  if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(state) + index + 1;
  if (lua_type(state, index) != LUA_TUSERDATA || lua_objlen(state, index) != sizeof(ScriptHandle)) return nullptr;
  if (!lua_getmetatable(state, index)) return nullptr;
  lua_pushliteral(state, "__gc");
  lua_rawget(state, -2);
  const bool ours = lua_tocfunction(state, -1) == &CollectScriptHandle;
  lua_pop(state, 2);
  return ours ? static_cast<ScriptHandle*>(lua_touserdata(state, index)) : nullptr;
}

void AdoptScriptHandle(lua_State* state, void* copy, void (*destroy)(void*)) {
  ScriptHandle* handle = ToScriptHandle(state, -1);
  if (!handle || handle->object != copy) {
    // Nothing took the copy (no interpreter, a push of another kind).
    if (copy && destroy) destroy(copy);
    return;
  }
  if (handle->mode == kScriptHandleCounted) return;
  Unlist(handle);
  handle->mode = kScriptHandleOwned;
  handle->destroy = destroy;
}

int CollectScriptHandle(lua_State* state) {
  if (lua_objlen(state, 1) != sizeof(ScriptHandle)) return 0;
  auto* handle = static_cast<ScriptHandle*>(lua_touserdata(state, 1));
  if (!handle) return 0;
  const ScriptHandle held = *handle;
  if (held.mode != kScriptHandleOwned) Unlist(handle);
  handle->object = nullptr;
  handle->asObject = nullptr;
  handle->destroy = nullptr;
  if (!held.object) return 0;
  if (held.mode == kScriptHandleOwned && held.destroy) {
    held.destroy(held.object);
  } else if (held.mode == kScriptHandleCounted && held.asObject) {
    held.asObject->Release();
  }
  return 0;
}

namespace detail {

void ForgetListedScriptObject(const void* object) {
  auto range = Listed().equal_range(object);
  if (range.first == range.second) return;
  for (auto it = range.first; it != range.second; ++it) {
    it->second->object = nullptr;
    it->second->asObject = nullptr;
    --g_listedScriptHandles;
  }
  Listed().erase(range.first, range.second);
}

}  // namespace detail

}  // namespace Core
