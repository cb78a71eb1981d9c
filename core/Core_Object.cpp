/*
 * Defines the base Object's construction, destruction and default virtual behaviour, registers
 * "Object" with a factory creating one, and keeps the live-object count that each constructor
 * raises and the destructor lowers.
 */
#include "core/Core_Object.h"

#include "core/Core_ClassRegistry.h"

namespace Core {

namespace {
Object* CreateObject() { return new ("Core_Object", __LINE__) Object(); }
ClassRegistration s_objectRegistration("Object", &CreateObject);
}  // namespace

int32_t g_liveObjectCount = 0;

// References start at 0; the first AddRef or SmartPointer takes them to 1.
Object::Object() : refCount_(0) { ++g_liveObjectCount; }
// A copy starts unreferenced, whatever the source held.
Object::Object(const Object&) : Base(), refCount_(0) { ++g_liveObjectCount; }
Object::~Object() {
  ForgetScriptObject(this);
  --g_liveObjectCount;
}

LuaScript* Object::GetScript() { return nullptr; }
void Object::PushToScript(lua_State* state) { PushObjectToScript(state, this, "Object"); }
Object* Object::Clone() { return new ("Core_Object", __LINE__) Object(); }
void Object::Save(File&) {}
void Object::Load(File&) {}
const char* Object::GetClassName() const { return "Object"; }
uint32_t Object::GetSize() const { return sizeof(Object); }

void PushObjectToScript(lua_State* state, void* object, const char* className) {
  PushScriptHandle(state, object, nullptr, className);
}

}  // namespace Core
