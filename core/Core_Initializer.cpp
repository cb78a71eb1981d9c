#include "core/Core_Initializer.h"

#include "core/Core_Memory.h"
#include "core/Core_System.h"
#include "core/Core_Time.h"

namespace Core {

namespace {
int g_nesting = 0;
}

int Initializer::NestingCount() { return g_nesting; }

Initializer::Initializer() {
  if (g_nesting++ != 0) return;
  // Creating the mutex allocates (the manager's list) while no lock exists
  // yet; it is installed only once it is fully made.
  if (const SystemServices* system = GetSystemServices()) SetCoreMutex(system->createMutex());
  ChooseClock();
}

Initializer::~Initializer() {
  if (--g_nesting != 0) return;
  void* mutex = GetCoreMutex();
  const SystemServices* system = GetSystemServices();
  if (mutex && system) {
    // Take it so no allocation is half-way through, detach it (allocation
    // runs unlocked from here on), then let go and destroy it.
    system->lock(mutex);
    SetCoreMutex(nullptr);
    system->unlock(mutex);
    system->destroyMutex(mutex);
  }
  ReleaseClock();
}

}  // namespace Core
