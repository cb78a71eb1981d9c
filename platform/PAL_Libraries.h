// Shared libraries that stay loaded until the process ends, in builds with
// AddressSanitizer only.
//
// Why: LeakSanitizer checks for leaks after main has returned. By then the
// OpenGL driver (Mesa's software renderer, loaded by the GL vendor library
// when the first context is made) has been unloaded again with the display
// connection, and a block it never freed is reported with "unknown module"
// frames that no suppression can name. Pinned, the driver keeps its name,
// and tests/lsan.supp suppresses it by library while leaks in our own code
// are still reported. Other builds unload as usual: this compiles to
// nothing there.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define ZV_PIN_LIBRARIES 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZV_PIN_LIBRARIES 1
#endif
#endif

namespace PAL {

#ifdef ZV_PIN_LIBRARIES
// Marks every shared library loaded so far as never to be unloaded. Cheap
// when nothing was loaded since the last call (one look at the loader's
// count): a window calls it once it is made (the OpenGL library), the
// rendering context once it is made (the driver), and the message pump
// before every frame. Main thread.
void KeepLoadedLibraries();
#else
inline void KeepLoadedLibraries() {}
#endif

}  // namespace PAL
