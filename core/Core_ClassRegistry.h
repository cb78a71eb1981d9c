// The class registry: class name -> create function. Classes register
// themselves before main through a static Core::ClassRegistration; object
// streams and the network layer create objects by name through it.
//
//   static Core::ClassRegistration s_registration("Sprite", &CreateSprite);
//
// The engine archive is linked whole, so registrations in files that
// nothing else names still run.
#pragma once
#include <cstddef>
#include <cstring>
#include <map>
#include <vector>

namespace Core {

class Object;

// Returns a new object (reference count 0) or null.
using CreateFunction = Object* (*)();

class ClassRegistration {
 public:
  // Records the class under `name` (the text its GetClassName returns).
  // The name is not copied: it must be a string literal or live as long.
  // When the name is registered already, the first record stays.
  ClassRegistration(const char* name, CreateFunction create);

  const char* GetName() const { return name_; }
  CreateFunction GetCreateFunction() const { return create_; }
  // Calls the create function; null when there is none.
  Object* Create() const { return create_ ? create_() : nullptr; }

 private:
  friend class ClassRegistry;
  struct Unregistered {};
  ClassRegistration(const char* name, CreateFunction create, Unregistered) : name_(name), create_(create) {}

  const char* name_;
  CreateFunction create_;
};

class ClassRegistry {
 public:
  // The registry of the process, made empty on first use.
  static ClassRegistry& Instance();

  // The record registered under `name`; for an unknown name, a record
  // whose Create gives null. The caller's text is never kept.
  static ClassRegistration Find(const char* name);
  // A new object of the named class, or null for an unknown name.
  static Object* CreateObject(const char* name);
  static bool IsRegistered(const char* name);

  // Registered names in byte order (for tests and tools).
  std::vector<const char*> GetClassNames() const;
  std::size_t GetCount() const { return classes_.size(); }

 private:
  friend class ClassRegistration;
  ClassRegistry() = default;
  bool Add(const ClassRegistration& registration);

  struct NameLess {
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
  };
  std::map<const char*, ClassRegistration, NameLess> classes_;
};

}  // namespace Core
