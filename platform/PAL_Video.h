// The window system connection (SDL's video subsystem), counted.
//
// Port contract:
// - The first InitVideo names the X11 window class "KEL3DRenderingWindow"
//   (it must be set before the video subsystem starts) and keeps SDL from
//   turning the last window's close request into a quit of its own: closing
//   goes through the window's close callback and its veto.
// - Every successful InitVideo is matched by one QuitVideo; the subsystem
//   stops when the count returns to 0.
// - The class is the system's for every window it makes; a window that is
//   not the game's (the renderer's start-up probe) has it taken away with
//   ForgetWindowClass, so that nothing looking the class up finds it.
#pragma once

struct SDL_Window;

namespace PAL {

// The window class every engine window belongs to.
extern const char* const kWindowClassName;

// True when the video subsystem runs (started now or before). On failure
// it prints SDL's reason to stderr and the count is unchanged.
bool InitVideo();
void QuitVideo();
int VideoUserCount();

// Removes the window's X11 class (nothing where the window system has none).
void ForgetWindowClass(SDL_Window* window);

// Whether a window manager looks after the window's screen. On X11 one may
// be missing, and then requests such as full screen are never carried
// out; other window systems always have one.
bool HasWindowManager(SDL_Window* window);

// False for the drivers that draw into memory only (offscreen, dummy):
// nothing is shown, so there is no screen to fill.
bool ShowsWindows();

// What the window manager has recorded of the window's full screen (the
// X11 window state): 1 full screen, 0 not, -1 nothing recorded (no state
// at all, or a window system without such a record).
int WindowManagerFullscreenState(SDL_Window* window);

}  // namespace PAL
