#include "platform/PAL_MessagePump.h"

#include <SDL.h>
#include <signal.h>

#include <atomic>

#include "platform/PAL_Keys.h"
#include "platform/PAL_Libraries.h"
#include "platform/PAL_Window.h"

namespace PAL {

namespace {

std::atomic<bool> g_quitPosted{false};
std::atomic<uint32_t> g_quitSignals{0};
// The signal handler stores to them: only lock-free atomics are safe there.
static_assert(std::atomic<bool>::is_always_lock_free, "the quit flag must be lock-free");
static_assert(std::atomic<uint32_t>::is_always_lock_free, "the signal count must be lock-free");

// The first quit signal asks for the normal quit. It also puts the default
// action back for both signals, so that the next one ends the process at
// once, even where the normal quit never comes (a start that hangs, a box
// waiting for the player): a quit that always works.
void OnQuitSignal(int) {
  g_quitSignals.fetch_add(1);
  g_quitPosted.store(true);
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(SIGTERM, &fallback, nullptr);
  sigaction(SIGINT, &fallback, nullptr);
}

// SDL may follow the last window's close event with a quit event of its
// own. That quit is part of the same close: it must neither bypass a veto
// nor count twice. It is recognised as the event right after the close,
// in this pump or the next one.
bool g_afterClose = false;

void Dispatch(const SDL_Event& e) {
  // Events pushed by the program never reach SDL's own key and mouse
  // state; the input tracker sees every event the pump removes.
  TrackInputEvent(e);
  const bool afterClose = g_afterClose;
  g_afterClose = false;

  switch (e.type) {
    case SDL_QUIT:
      if (!afterClose) PostQuit();
      break;

    case SDL_WINDOWEVENT: {
      Window* window = Window::FromHandle(SDL_GetWindowFromID(e.window.windowID));
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) g_afterClose = true;
      if (window) window->HandleEvent(e.window);
      break;
    }

    default:
      // Keys, buttons and motion: SDL has already recorded them in its
      // keyboard and mouse state; nothing acts on them here, so no key
      // combination (Alt+F4, F10) closes the window or opens a menu.
      break;
  }
}

}  // namespace

void PostQuit() { g_quitPosted.store(true); }

void CatchQuitSignals() {
  // SDL would put a handler of its own in place of a default action it
  // finds when its events start, and so catch the signal that must end
  // the process.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  struct sigaction action {};
  action.sa_handler = OnQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

bool IsQuitPosted() { return g_quitPosted.load(); }

uint32_t QuitSignalCount() { return g_quitSignals.load(); }

bool PumpMessages() {
  // Before the first frame the renderer has loaded the OpenGL driver.
  KeepLoadedLibraries();
  if (!g_quitPosted.load() && SDL_WasInit(SDL_INIT_EVENTS)) {
    SDL_Event e;
    while (!g_quitPosted.load() && SDL_PollEvent(&e)) Dispatch(e);
  }
  if (g_quitPosted.exchange(false)) return false;
  return true;
}

}  // namespace PAL
