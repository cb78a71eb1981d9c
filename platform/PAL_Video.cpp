/*
 * Counts the users of SDL's video subsystem: the first InitVideo sets the X11 window class through
 * the environment and the close hints, then starts the subsystem, and the QuitVideo that brings
 * the count back to 0 stops it. The other functions each look at one SDL window through its native
 * X11 handle to remove its class, detect a window manager or read its full-screen state; on other
 * window systems they give fixed answers.
 */
#include "platform/PAL_Video.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdio>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace PAL {

const char* const kWindowClassName = "KEL3DRenderingWindow";

namespace {
// Successful InitVideo calls not yet matched by QuitVideo; 0 means the subsystem is stopped.
int g_videoUsers = 0;
}

bool InitVideo() {
  // Later callers only raise the count: the class and hints are set once, before the subsystem
  // starts.
  if (g_videoUsers > 0) {
    ++g_videoUsers;
    return true;
  }
  // SDL reads the class from the environment when it opens the display;
  // SDL_SetHint of the same name is ignored by this SDL version.
  SDL_setenv("SDL_VIDEO_X11_WMCLASS", kWindowClassName, 1);
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  SDL_SetHint(SDL_HINT_WINDOWS_NO_CLOSE_ON_ALT_F4, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "Video start-up failed: %s\n", SDL_GetError());
    return false;
  }
  // Set only after success, so a failed start leaves the count at 0 and the next call repeats the
  // whole start-up.
  g_videoUsers = 1;
  return true;
}

void QuitVideo() {
  // An unmatched QuitVideo is ignored, so the count never drops below 0.
  if (g_videoUsers <= 0) return;
  if (--g_videoUsers == 0) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

int VideoUserCount() { return g_videoUsers; }

void ForgetWindowClass(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (!window) return;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  XDeleteProperty(info.info.x11.display, info.info.x11.window, XA_WM_CLASS);
  XSync(info.info.x11.display, False);  // done before anyone looks
#else
  (void)window;
#endif
}

bool HasWindowManager(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (!window) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  // Windows that are not X11 answer true, since other window systems always have a manager.
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
  // A manager redirects the root window's children to itself.
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(info.info.x11.display, DefaultRootWindow(info.info.x11.display), &attributes)) {
    return true;  // cannot tell: let the caller wait and see
  }
  // Only one client can select SubstructureRedirectMask on the root window, so seeing it among all
  // clients' masks means a manager holds it.
  return (attributes.all_event_masks & SubstructureRedirectMask) != 0;
#else
  (void)window;
  return true;
#endif
}

bool ShowsWindows() {
  const char* driver = SDL_GetCurrentVideoDriver();
  // A null driver name (no video running) counts as showing nothing.
  return driver && SDL_strcmp(driver, "offscreen") != 0 && SDL_strcmp(driver, "dummy") != 0;
}

int WindowManagerFullscreenState(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (!window) return -1;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return -1;
  Display* display = info.info.x11.display;
  const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
  const Atom fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  int answer = -1;
  // Asks for up to 64 atoms (the length counts 32-bit units) without deleting the property.
  if (XGetWindowProperty(display, info.info.x11.window, state, 0, 64, False, XA_ATOM, &type, &format, &count, &after,
                         &data) == Success &&
      data && format == 32) {
    // Any readable state list means something is recorded, so a list without the full-screen atom
    // gives 0; Xlib hands back format-32 items as unsigned long.
    answer = 0;
    const auto* atoms = reinterpret_cast<const unsigned long*>(data);
    for (unsigned long i = 0; i < count; ++i) {
      if (atoms[i] == fullscreen) answer = 1;
    }
  }
  // The buffer is freed even when the format did not match.
  if (data) XFree(data);
  return answer;
#else
  (void)window;
  return -1;
#endif
}

}  // namespace PAL
