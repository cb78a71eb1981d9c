#include "core/Core_ClassRegistry.h"

#include "core/Core_Object.h"

namespace Core {

ClassRegistration::ClassRegistration(const char* name, CreateFunction create) : name_(name), create_(create) {
  ClassRegistry::Instance().Add(*this);
}

ClassRegistry& ClassRegistry::Instance() {
  // Made on first use: registrations run during static initialisation, in
  // no fixed order. The map uses the heap, not the pool, because the pool
  // is released at exit before this static may be.
  static ClassRegistry registry;
  return registry;
}

bool ClassRegistry::Add(const ClassRegistration& registration) {
  if (!registration.name_ || !registration.create_) return false;
  return classes_.emplace(registration.name_, registration).second;
}

ClassRegistration ClassRegistry::Find(const char* name) {
  const ClassRegistry& registry = Instance();
  if (name) {
    const auto it = registry.classes_.find(name);
    if (it != registry.classes_.end()) return it->second;
  }
  return ClassRegistration("", nullptr, ClassRegistration::Unregistered{});
}

Object* ClassRegistry::CreateObject(const char* name) { return Find(name).Create(); }

bool ClassRegistry::IsRegistered(const char* name) {
  return name && Instance().classes_.count(name) != 0;
}

std::vector<const char*> ClassRegistry::GetClassNames() const {
  std::vector<const char*> names;
  names.reserve(classes_.size());
  for (const auto& entry : classes_) names.push_back(entry.first);
  return names;
}

}  // namespace Core
