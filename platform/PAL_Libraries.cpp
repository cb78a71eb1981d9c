#include "platform/PAL_Libraries.h"

#ifdef ZV_PIN_LIBRARIES

#include <dlfcn.h>
#include <link.h>

#include <string>
#include <vector>

namespace PAL {

namespace {

// The loader's count of libraries loaded since the process started: it
// only grows, and a library loaded again after an unload counts again.
unsigned long long g_pinnedLoads = 0;

int ReadLoadCount(dl_phdr_info* info, size_t, void* count) {
  *static_cast<unsigned long long*>(count) = info->dlpi_adds;
  return 1;  // the first entry carries the count
}

int CollectName(dl_phdr_info* info, size_t, void* names) {
  if (info->dlpi_name && info->dlpi_name[0] != '\0') {
    static_cast<std::vector<std::string>*>(names)->push_back(info->dlpi_name);
  }
  return 0;
}

}  // namespace

// LeakSanitizer's defaults for every program of this build (the engine is
// linked whole into each). The clang 14 runtime places a library's dynamic
// thread-local block by a header layout of old glibc versions; with the
// OpenGL driver's libraries loaded, that guess can land on a stray word,
// and the leak check then dies in its own scan ("Tracer caught signal 11")
// instead of reporting. Without the guess those blocks are not scanned:
// that can only add reports, never hide one, and blocks the driver holds
// are suppressed by its name anyway.
extern "C" const char* __lsan_default_options() { return "intercept_tls_get_addr=0"; }

void KeepLoadedLibraries() {
  unsigned long long loads = 0;
  dl_iterate_phdr(ReadLoadCount, &loads);
  if (loads == g_pinnedLoads) return;
  g_pinnedLoads = loads;
  // The names are copied first: the loader holds its lock during the walk,
  // and dlopen takes it too.
  std::vector<std::string> names;
  dl_iterate_phdr(CollectName, &names);
  for (const std::string& name : names) {
    // An added reference, never given back, and the no-unload mark: a
    // later dlclose by whoever loaded it leaves it in place.
    dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
  }
}

}  // namespace PAL

#endif
