// Hands the Core library the operating-system services it needs (see
// core/Core_System.h) while the program's statics are built. The engine is
// linked whole, so this unit is always in the program.
#include "core/Core_System.h"
#include "platform/PAL_Clock.h"
#include "platform/PAL_ThreadManager.h"

namespace PAL {

namespace {

void* CreateCoreMutex() { return GetGlobalThreadManager().CreateMutex(kMutexNormal); }
bool DestroyCoreMutex(void* mutex) { return GetGlobalThreadManager().DestroyMutex(mutex); }

const bool s_installed = [] {
  Core::InstallSystemServices(Core::SystemServices{&CreateCoreMutex, &DestroyCoreMutex, &ThreadManager::LockPlain,
                                                   &ThreadManager::UnlockPlain, &MonotonicMilliseconds,
                                                   &HighResolutionClockAvailable});
  return true;
}();

}  // namespace

}  // namespace PAL
