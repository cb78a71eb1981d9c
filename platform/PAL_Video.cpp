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
int g_videoUsers = 0;
}

bool InitVideo() {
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
  g_videoUsers = 1;
  return true;
}

void QuitVideo() {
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

}  // namespace PAL
