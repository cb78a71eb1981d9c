/*
 * Keeps one copy of the installed services, and GetSystemServices hands out its address only once
 * InstallSystemServices has run.
 */
#include "core/Core_System.h"

namespace Core {

namespace {
SystemServices g_services{};
bool g_installed = false;
}  // namespace

void InstallSystemServices(const SystemServices& services) {
  g_services = services;
  g_installed = true;
}

const SystemServices* GetSystemServices() { return g_installed ? &g_services : nullptr; }

}  // namespace Core
