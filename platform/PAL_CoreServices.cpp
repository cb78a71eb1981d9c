// Hands the Core library the operating-system services it needs (see
// core/Core_System.h) while the program's statics are built. The engine is
// linked whole, so this unit is always in the program.
#include "core/Core_System.h"
#include "platform/PAL_Clock.h"
#include "platform/PAL_Files.h"
#include "platform/PAL_ThreadManager.h"

namespace PAL {

namespace {

void* CreateCoreMutex() { return GetGlobalThreadManager().CreateMutex(kMutexNormal); }
bool DestroyCoreMutex(void* mutex) { return GetGlobalThreadManager().DestroyMutex(mutex); }
std::FILE* OpenCoreFile(const char* path, bool write) {
  return write ? OpenFileForWriting(path) : OpenFileForReading(path);
}

const bool s_installed = [] {
  Core::InstallSystemServices(Core::SystemServices{&CreateCoreMutex, &DestroyCoreMutex, &ThreadManager::LockPlain,
                                                   &ThreadManager::UnlockPlain, &MonotonicMilliseconds,
                                                   &HighResolutionClockAvailable, &OpenCoreFile});
  return true;
}();

}  // namespace

}  // namespace PAL
