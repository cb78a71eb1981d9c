// Keyboard, mouse-button and cursor state for the input devices.
//
// Port contract (SDL2 here):
// - Key and button state is reported per Windows virtual-key code (0-255):
//   bit 0x80 set while the key is down, bit 0x01 the toggle state of Caps
//   Lock, Num Lock and Scroll Lock. Mouse buttons are codes 1 (left),
//   2 (right), 4 (middle), 5 and 6 (extra); Shift, Control and Alt (16-18)
//   are down while either side is. Physical keys map to codes through one
//   table (a US layout).
// - The state is current as of the last PAL::PumpMessages: besides the
//   window system's own state, every key and button event the pump removes
//   is applied, so events injected into the queue (SDL_PushEvent) count as
//   real ones.
// - Cursor positions are screen coordinates: the window's client origin
//   (its position on the desktop) plus the window-relative position the
//   window system last reported. Nothing here fails: without a window a
//   conversion leaves the point as it is and the client size is (0, 0).
// - The cursor has a display counter, as the Windows one: each show request
//   adds one, each hide request takes one away, and the cursor is drawn
//   while the counter is 0 or more.
#pragma once
#include <cstdint>

#include "platform/PAL_Window.h"

union SDL_Event;

namespace PAL {

// Virtual-key code of an SDL scancode; 0 when the key has none.
uint8_t ScancodeToVirtualKey(int32_t scancode);
// The number of SDL scancodes the table covers (the scancode range).
int32_t ScancodeCount();

// All 256 virtual keys, as described above.
void ReadKeyboardState(uint8_t states[256]);
// True while the key of that virtual-key code is down.
bool IsKeyDownAsync(int32_t code);
// Toggle state of Caps Lock and Num Lock.
bool IsCapsLockOn();
bool IsNumLockOn();

// Cursor in screen coordinates.
void GetCursorScreenPosition(int32_t* x, int32_t* y);
// Moves the cursor to a point of the window's client area (top-left
// origin); the next GetCursorScreenPosition reports it.
void SetCursorClientPosition(WindowHandle window, int32_t x, int32_t y);
// Screen <-> client (top-left origin) for a window; identity without one.
void ScreenToClient(WindowHandle window, int32_t* x, int32_t* y);
void ClientToScreen(WindowHandle window, int32_t* x, int32_t* y);
// The client area's size; (0, 0) without a window.
void GetClientSize(WindowHandle window, int32_t* width, int32_t* height);
// False once the cursor left the window (it may still report a position
// inside, where the window system last saw it).
bool IsCursorOverWindow(WindowHandle window);

// One show (true) or hide (false) request; returns the new display counter.
int32_t ShowCursor(bool show);
// Whether the window system is drawing the cursor.
bool IsCursorShowing();

// Applies one event removed from the queue; called by PAL::PumpMessages.
void TrackInputEvent(const SDL_Event& event);
// Forgets every key and button applied from events (they read as up).
void ResetInputTracking();

}  // namespace PAL
