// The per-frame message pump and the quit message.
//
// Port contract (SDL2 here):
// - PumpMessages drains the native event queue and returns false as soon
//   as the quit message is found (leaving later events queued), true once
//   the queue is empty. It runs on the main thread, before every frame.
// - Window events go to their PAL::Window: close (with its veto; without a
//   veto the quit message is posted), minimize/maximize/restore requests
//   and notifications, show/hide, activation, paint on expose, user
//   resizing. A window manager's close request is a close; the program's
//   own "last window closed" quit never bypasses the close veto.
// - Keys reach nothing here: Alt+F4, F10 and every other key only update
//   the keyboard and mouse state (SDL's, and PAL_Keys's tracker, which
//   also sees injected events), which the polled keyboard and mouse read
//   later in the frame.
// - The quit message is a flag, as the system's is: posting it twice before
//   a pump reports it once. A termination request (SIGTERM) and a
//   terminal's interrupt (Ctrl+C, SIGINT) also post it, once
//   CatchQuitSignals has run; the next such signal ends the process at
//   once, by the signal's default action.
#pragma once
#include <cstdint>

namespace PAL {

bool PumpMessages();

// Posts the quit message (exit code 0); the next PumpMessages reports it.
void PostQuit();

// True while a posted quit waits for the pump.
bool IsQuitPosted();

// Makes the first SIGTERM or SIGINT post the quit message, for the whole
// process and from any thread, and puts the default action back for both:
// a second one kills the process (exit status 143 or 130) wherever it
// stands. The program calls it on the first line of main: until then such
// a signal kills it instead of ending it normally. SDL is told to set no
// handler of its own, before or after.
void CatchQuitSignals();

// How many quit signals the handler above has taken: a wait that must end
// on one (a box waiting for the player) watches it change.
uint32_t QuitSignalCount();

}  // namespace PAL
