// Core::Object: the reference-counted, serialisable, scriptable base of
// nearly every engine, framework and game object, and the intrusive
// pointer that owns references to it.
#pragma once
#include <cstdint>
#include <type_traits>

#include "core/Core_Base.h"
#include "core/Core_ScriptHandle.h"

struct lua_State;
class LuaScript;

namespace Core {

class File;

// Counts live Core::Objects. Nothing reads it; it is kept for diagnostics.
extern int32_t g_liveObjectCount;

class Object : public Base {
 public:
  Object();
  Object(const Object& other);
  Object& operator=(const Object&) { return *this; }  // the count is never copied

  // Slot order is part of the design: every class keeps these first.
  virtual LuaScript* GetScript();
  virtual void PushToScript(lua_State* state);
  virtual ~Object();
  virtual Object* Clone();
  virtual void Save(File& file);
  virtual void Load(File& file);
  virtual const char* GetClassName() const;
  virtual uint32_t GetSize() const;

  // Plain increments: reference-counted objects live on the main thread.
  void AddRef() { ++refCount_; }
  // Drops one reference; destroys the object when it reaches exactly 0.
  void Release() {
    if (--refCount_ == 0) delete this;
  }
  int32_t GetRefCount() const { return refCount_; }

 private:
  int32_t refCount_;
};

// Pushes a script handle of `object` with the metatable registered under
// `className` (Core_ScriptHandle.h): a plain object is borrowed, a
// Core::Object counted.
void PushObjectToScript(lua_State* state, void* object, const char* className);
template <class T, std::enable_if_t<std::is_base_of_v<Object, T>, int> = 0>
void PushObjectToScript(lua_State* state, T* object, const char* className) {
  PushScriptHandle(state, static_cast<void*>(object), object, className);
}

template <class T>
class SmartPointer {
 public:
  SmartPointer() = default;
  SmartPointer(T* p) : p_(p) {  // NOLINT: implicit by design, as raw pointers
    if (p_) p_->AddRef();
  }
  SmartPointer(const SmartPointer& o) : p_(o.p_) {
    if (p_) p_->AddRef();
  }
  template <class U>
  SmartPointer(const SmartPointer<U>& o) : p_(o.Get()) {
    if (p_) p_->AddRef();
  }
  ~SmartPointer() { Reset(); }

  SmartPointer& operator=(const SmartPointer& o) { return Assign(o.p_); }
  template <class U>
  SmartPointer& operator=(const SmartPointer<U>& o) { return Assign(o.Get()); }
  SmartPointer& operator=(T* p) { return Assign(p); }

  void Reset() {
    if (p_) {
      T* old = p_;
      p_ = nullptr;
      old->Object::Release();
    }
  }

  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  bool operator==(const SmartPointer& o) const { return p_ == o.p_; }
  bool operator!=(const SmartPointer& o) const { return p_ != o.p_; }
  bool operator==(const T* p) const { return p_ == p; }
  bool operator!=(const T* p) const { return p_ != p; }

 private:
  // The new object gains its reference before the old one is released, so
  // handing an object its own last reference never destroys it. Releases
  // name Object::Release explicitly: some interfaces (textures) have an
  // operation of their own called Release that would hide it.
  SmartPointer& Assign(T* p) {
    if (p == p_) return *this;
    if (p) p->AddRef();
    T* old = p_;
    p_ = p;
    if (old) old->Object::Release();
    return *this;
  }
  T* p_ = nullptr;
};

}  // namespace Core
