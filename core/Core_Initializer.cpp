#include "core/Core_Initializer.h"

#include "core/Core_Memory.h"
#include "core/Core_Time.h"
#include "platform/PAL_ThreadManager.h"

namespace Core {

namespace {
int g_nesting = 0;
}

int Initializer::NestingCount() { return g_nesting; }

Initializer::Initializer() {
  if (g_nesting++ != 0) return;
  // Creating the mutex allocates (the manager's list) while no lock exists
  // yet; it is installed only once it is fully made.
  void* mutex = PAL::GetGlobalThreadManager().CreateMutex(PAL::kMutexNormal);
  SetCoreMutex(mutex);
  ChooseClock();
}

Initializer::~Initializer() {
  if (--g_nesting != 0) return;
  void* mutex = GetCoreMutex();
  if (mutex) {
    PAL::ThreadManager& tm = PAL::GetGlobalThreadManager();
    // Take it so no allocation is half-way through, detach it (allocation
    // runs unlocked from here on), then let go and destroy it.
    tm.Lock(mutex);
    SetCoreMutex(nullptr);
    tm.Unlock(mutex);
    tm.DestroyMutex(mutex);
  }
  ReleaseClock();
}

}  // namespace Core
