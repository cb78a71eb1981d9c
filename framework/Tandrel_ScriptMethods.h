// Script method tables of the framework classes.
//
// Each scriptable class has one table, named by the class's script name
// (the name of its objects' metatable: "GameObject", "Sprite", "Layer"...),
// that maps script method names to wrappers. A wrapper receives the object
// the script called it on and the script stack, on which the object itself
// is not: it reads its arguments from index 1 on, pushes its results
// (numbers, booleans, strings, point/vector/colour tables, objects through
// their push operation) and returns how many it pushed. Too few or wrongly
// typed arguments make it return 0 and change nothing; an object of
// another class than the table's also gets 0.
//
// The tables are filled once at start-up (Tandrel_Registration.cpp) and
// never change; the script binding turns them into the classes' metatables.
// Lookup is by name: the order of a table carries no meaning, and a name
// listed twice finds its first entry.
#pragma once
#include <cstddef>
#include <vector>

struct lua_State;

namespace Core {
class Object;
}

namespace Tandrel {

using ScriptFunction = int (*)(Core::Object& self, lua_State* state);

struct ScriptMethod {
  const char* name;
  ScriptFunction function;
};

class ScriptMethodTable {
 public:
  ScriptMethodTable(const char* className, std::vector<ScriptMethod> methods)
      : className_(className), methods_(std::move(methods)) {}

  const char* GetClassName() const { return className_; }
  const std::vector<ScriptMethod>& GetMethods() const { return methods_; }
  std::size_t GetCount() const { return methods_.size(); }
  // The first entry of that name, or null.
  ScriptFunction Find(const char* name) const;

 private:
  const char* className_;
  std::vector<ScriptMethod> methods_;
};

// Fills the class registry's framework entries and the method tables;
// runs before main, and again does nothing.
void RegisterFrameworkClasses();

// The table of that script class name, or null.
const ScriptMethodTable* FindScriptMethodTable(const char* className);
// Every table, in registration order.
const std::vector<const ScriptMethodTable*>& GetScriptMethodTables();

// Calls the named method of the class's table on `self`; 0 (nothing
// pushed) for an unknown class or method.
int CallScriptMethod(const char* className, const char* method, Core::Object& self, lua_State* state);

// The shared empty method: does nothing and returns no result.
int EmptyScriptMethod(Core::Object& self, lua_State* state);

}  // namespace Tandrel
