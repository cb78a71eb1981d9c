// Design: the window system's own key and button state only follows what
// its driver saw; events pushed into the queue by the program (tests,
// tools) never reach it. So the pump also applies every key, button and
// motion event it removes to a small tracker here, and a key reads as down
// when either source says so. Positions come from the events alone: they
// carry the same window-relative coordinates the window system keeps.
#include "platform/PAL_Keys.h"

#include <SDL.h>

#include <array>
#include <cstring>

namespace PAL {

namespace {

// One row of the map below. Several scancodes may share a virtual-key code (RETURN, RETURN2 and
// KP_ENTER all give 13), but each scancode should appear at most once.
struct ScancodeKey {
  SDL_Scancode scancode;
  uint8_t code;
};

// The one map from physical keys to virtual-key codes (US layout).
constexpr ScancodeKey kScancodeKeys[] = {
    {SDL_SCANCODE_A, 65}, {SDL_SCANCODE_B, 66}, {SDL_SCANCODE_C, 67}, {SDL_SCANCODE_D, 68},
    {SDL_SCANCODE_E, 69}, {SDL_SCANCODE_F, 70}, {SDL_SCANCODE_G, 71}, {SDL_SCANCODE_H, 72},
    {SDL_SCANCODE_I, 73}, {SDL_SCANCODE_J, 74}, {SDL_SCANCODE_K, 75}, {SDL_SCANCODE_L, 76},
    {SDL_SCANCODE_M, 77}, {SDL_SCANCODE_N, 78}, {SDL_SCANCODE_O, 79}, {SDL_SCANCODE_P, 80},
    {SDL_SCANCODE_Q, 81}, {SDL_SCANCODE_R, 82}, {SDL_SCANCODE_S, 83}, {SDL_SCANCODE_T, 84},
    {SDL_SCANCODE_U, 85}, {SDL_SCANCODE_V, 86}, {SDL_SCANCODE_W, 87}, {SDL_SCANCODE_X, 88},
    {SDL_SCANCODE_Y, 89}, {SDL_SCANCODE_Z, 90},
    {SDL_SCANCODE_1, 49}, {SDL_SCANCODE_2, 50}, {SDL_SCANCODE_3, 51}, {SDL_SCANCODE_4, 52},
    {SDL_SCANCODE_5, 53}, {SDL_SCANCODE_6, 54}, {SDL_SCANCODE_7, 55}, {SDL_SCANCODE_8, 56},
    {SDL_SCANCODE_9, 57}, {SDL_SCANCODE_0, 48},
    {SDL_SCANCODE_RETURN, 13}, {SDL_SCANCODE_ESCAPE, 27}, {SDL_SCANCODE_BACKSPACE, 8},
    {SDL_SCANCODE_TAB, 9}, {SDL_SCANCODE_SPACE, 32},
    {SDL_SCANCODE_MINUS, 189}, {SDL_SCANCODE_EQUALS, 187}, {SDL_SCANCODE_LEFTBRACKET, 219},
    {SDL_SCANCODE_RIGHTBRACKET, 221}, {SDL_SCANCODE_BACKSLASH, 220},
    {SDL_SCANCODE_NONUSHASH, 220}, {SDL_SCANCODE_SEMICOLON, 186},
    {SDL_SCANCODE_APOSTROPHE, 222}, {SDL_SCANCODE_GRAVE, 192}, {SDL_SCANCODE_COMMA, 188},
    {SDL_SCANCODE_PERIOD, 190}, {SDL_SCANCODE_SLASH, 191},
    {SDL_SCANCODE_CAPSLOCK, 20},
    {SDL_SCANCODE_F1, 112}, {SDL_SCANCODE_F2, 113}, {SDL_SCANCODE_F3, 114},
    {SDL_SCANCODE_F4, 115}, {SDL_SCANCODE_F5, 116}, {SDL_SCANCODE_F6, 117},
    {SDL_SCANCODE_F7, 118}, {SDL_SCANCODE_F8, 119}, {SDL_SCANCODE_F9, 120},
    {SDL_SCANCODE_F10, 121}, {SDL_SCANCODE_F11, 122}, {SDL_SCANCODE_F12, 123},
    {SDL_SCANCODE_PRINTSCREEN, 44}, {SDL_SCANCODE_SCROLLLOCK, 145}, {SDL_SCANCODE_PAUSE, 19},
    {SDL_SCANCODE_INSERT, 45}, {SDL_SCANCODE_HOME, 36}, {SDL_SCANCODE_PAGEUP, 33},
    {SDL_SCANCODE_DELETE, 46}, {SDL_SCANCODE_END, 35}, {SDL_SCANCODE_PAGEDOWN, 34},
    {SDL_SCANCODE_RIGHT, 39}, {SDL_SCANCODE_LEFT, 37}, {SDL_SCANCODE_DOWN, 40},
    {SDL_SCANCODE_UP, 38},
    {SDL_SCANCODE_NUMLOCKCLEAR, 144}, {SDL_SCANCODE_KP_DIVIDE, 111},
    {SDL_SCANCODE_KP_MULTIPLY, 106}, {SDL_SCANCODE_KP_MINUS, 109}, {SDL_SCANCODE_KP_PLUS, 107},
    {SDL_SCANCODE_KP_ENTER, 13}, {SDL_SCANCODE_KP_1, 97}, {SDL_SCANCODE_KP_2, 98},
    {SDL_SCANCODE_KP_3, 99}, {SDL_SCANCODE_KP_4, 100}, {SDL_SCANCODE_KP_5, 101},
    {SDL_SCANCODE_KP_6, 102}, {SDL_SCANCODE_KP_7, 103}, {SDL_SCANCODE_KP_8, 104},
    {SDL_SCANCODE_KP_9, 105}, {SDL_SCANCODE_KP_0, 96}, {SDL_SCANCODE_KP_PERIOD, 110},
    {SDL_SCANCODE_NONUSBACKSLASH, 226}, {SDL_SCANCODE_APPLICATION, 93},
    {SDL_SCANCODE_KP_EQUALS, 146},
    {SDL_SCANCODE_F13, 124}, {SDL_SCANCODE_F14, 125}, {SDL_SCANCODE_F15, 126},
    {SDL_SCANCODE_F16, 127}, {SDL_SCANCODE_F17, 128}, {SDL_SCANCODE_F18, 129},
    {SDL_SCANCODE_F19, 130}, {SDL_SCANCODE_F20, 131}, {SDL_SCANCODE_F21, 132},
    {SDL_SCANCODE_F22, 133}, {SDL_SCANCODE_F23, 134}, {SDL_SCANCODE_F24, 135},
    {SDL_SCANCODE_EXECUTE, 43}, {SDL_SCANCODE_HELP, 47}, {SDL_SCANCODE_MENU, 93},
    {SDL_SCANCODE_SELECT, 41}, {SDL_SCANCODE_STOP, 169},
    {SDL_SCANCODE_MUTE, 173}, {SDL_SCANCODE_VOLUMEUP, 175}, {SDL_SCANCODE_VOLUMEDOWN, 174},
    {SDL_SCANCODE_KP_COMMA, 108},
    {SDL_SCANCODE_INTERNATIONAL2, 21}, {SDL_SCANCODE_INTERNATIONAL4, 28},
    {SDL_SCANCODE_INTERNATIONAL5, 29}, {SDL_SCANCODE_LANG1, 21}, {SDL_SCANCODE_LANG2, 25},
    {SDL_SCANCODE_CANCEL, 3}, {SDL_SCANCODE_CLEAR, 12}, {SDL_SCANCODE_RETURN2, 13},
    {SDL_SCANCODE_SEPARATOR, 108}, {SDL_SCANCODE_CRSEL, 247}, {SDL_SCANCODE_EXSEL, 248},
    {SDL_SCANCODE_KP_CLEAR, 12},
    {SDL_SCANCODE_LCTRL, 162}, {SDL_SCANCODE_LSHIFT, 160}, {SDL_SCANCODE_LALT, 164},
    {SDL_SCANCODE_LGUI, 91}, {SDL_SCANCODE_RCTRL, 163}, {SDL_SCANCODE_RSHIFT, 161},
    {SDL_SCANCODE_RALT, 165}, {SDL_SCANCODE_RGUI, 92},
    {SDL_SCANCODE_MODE, 31},
    {SDL_SCANCODE_AUDIONEXT, 176}, {SDL_SCANCODE_AUDIOPREV, 177},
    {SDL_SCANCODE_AUDIOSTOP, 178}, {SDL_SCANCODE_AUDIOPLAY, 179},
    {SDL_SCANCODE_AUDIOMUTE, 173}, {SDL_SCANCODE_MEDIASELECT, 181}, {SDL_SCANCODE_MAIL, 180},
    {SDL_SCANCODE_CALCULATOR, 183}, {SDL_SCANCODE_COMPUTER, 182},
    {SDL_SCANCODE_AC_SEARCH, 170}, {SDL_SCANCODE_AC_HOME, 172}, {SDL_SCANCODE_AC_BACK, 166},
    {SDL_SCANCODE_AC_FORWARD, 167}, {SDL_SCANCODE_AC_STOP, 169},
    {SDL_SCANCODE_AC_REFRESH, 168}, {SDL_SCANCODE_AC_BOOKMARKS, 171},
    {SDL_SCANCODE_SLEEP, 95},
};

using ScancodeTable = std::array<uint8_t, SDL_NUM_SCANCODES>;

// Runs at compile time and spreads the list into an array indexed by scancode. A scancode absent
// from the list keeps 0, which every reader below treats as "no virtual key". A second row for the
// same scancode would silently overwrite the first.
constexpr ScancodeTable BuildScancodeTable() {
  ScancodeTable t{};
  for (const ScancodeKey& k : kScancodeKeys) t[static_cast<size_t>(k.scancode)] = k.code;
  return t;
}
// A lookup is then a single index, with no search of the list at run time.
constexpr ScancodeTable kVirtualKeyOfScancode = BuildScancodeTable();

// What the pump has applied from events.
struct Tracker {
  // 1 while the tracked events say a scancode is held, indexed by scancode. Only TrackInputEvent
  // sets a key to 1.
  std::array<uint8_t, SDL_NUM_SCANCODES> keys{};
  // SDL_BUTTON masks, for buttons 1 to 5 only.
  uint32_t buttons = 0;
  // Screen coordinates: the window's origin plus the event's window-relative position. For
  // example, a window at (100, 50) and an event at (10, 20) give (110, 70).
  int32_t screenX = 0;
  int32_t screenY = 0;
  uint32_t overWindow = 0;  // SDL window id the cursor is over, 0 none
  uint32_t lastWindow = 0;  // the window the last position was relative to
};
// A single process-wide tracker that the pump writes and the readers below read. Nothing in this
// file locks it.
Tracker g_tracker;

// Show/hide balance. It starts at 0, so the cursor starts visible. ShowCursor adds or subtracts
// one per call.
int32_t g_cursorCounter = 0;

// A null window has origin (0, 0), so the conversions below leave coordinates unchanged for it.
void WindowOrigin(SDL_Window* window, int32_t* x, int32_t* y) {
  int wx = 0, wy = 0;
  if (window) SDL_GetWindowPosition(window, &wx, &wy);
  *x = wx;
  *y = wy;
}

void TrackCursor(uint32_t windowId, int32_t x, int32_t y) {
  // An event without a window (a warp while no window has the mouse focus
  // sends one) is taken as relative to the window of the previous one.
  SDL_Window* window = SDL_GetWindowFromID(windowId);
  // If the previous window is gone too, the origin falls back to (0, 0) and the position is taken
  // as already on the screen.
  if (!window) {
    windowId = g_tracker.lastWindow;
    window = SDL_GetWindowFromID(windowId);
  }
  g_tracker.lastWindow = windowId;
  int32_t ox = 0, oy = 0;
  WindowOrigin(window, &ox, &oy);
  g_tracker.screenX = ox + x;
  g_tracker.screenY = oy + y;
  // The window the position was measured against is also taken as the one under the cursor.
  g_tracker.overWindow = windowId;
}

}  // namespace

// Out-of-range scancodes give 0, the same answer as a scancode with no mapping.
uint8_t ScancodeToVirtualKey(int32_t scancode) {
  if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return 0;
  return kVirtualKeyOfScancode[static_cast<size_t>(scancode)];
}

int32_t ScancodeCount() { return SDL_NUM_SCANCODES; }

// Fills a 256-entry table indexed by virtual-key code. Bit 0x80 means held and bit 0x01 means a
// lock is on. It starts from all zeros, so anything not reported below reads as up.
void ReadKeyboardState(uint8_t states[256]) {
  std::memset(states, 0, 256);
  int count = 0;
  const Uint8* system = SDL_GetKeyboardState(&count);
  for (int32_t sc = 0; sc < SDL_NUM_SCANCODES; ++sc) {
    // The `sc < count` check keeps the read inside SDL's array if that array is shorter than
    // SDL_NUM_SCANCODES.
    const bool down = (sc < count && system[sc]) || g_tracker.keys[static_cast<size_t>(sc)];
    const uint8_t code = kVirtualKeyOfScancode[static_cast<size_t>(sc)];
    // Unmapped scancodes (code 0) are skipped, so entry 0 is never set by a key.
    if (down && code) states[code] |= 0x80;
  }
  // A button reads as down if SDL or the tracked events say so. Codes 1, 2, 4, 5 and 6 stand for
  // left, right, middle, X1 and X2.
  const uint32_t buttons = SDL_GetMouseState(nullptr, nullptr) | g_tracker.buttons;
  if (buttons & SDL_BUTTON_LMASK) states[1] |= 0x80;
  if (buttons & SDL_BUTTON_RMASK) states[2] |= 0x80;
  if (buttons & SDL_BUTTON_MMASK) states[4] |= 0x80;
  if (buttons & SDL_BUTTON_X1MASK) states[5] |= 0x80;
  if (buttons & SDL_BUTTON_X2MASK) states[6] |= 0x80;
  // Shift, Control and Alt without a side.
  states[16] |= (states[160] | states[161]) & 0x80;
  // These merges must follow the key loop, since they read the left and right entries it filled
  // (160 to 165).
  states[17] |= (states[162] | states[163]) & 0x80;
  states[18] |= (states[164] | states[165]) & 0x80;
  const SDL_Keymod mod = SDL_GetModState();
  // Lock state comes from SDL's modifier state only, and is independent of whether the key is
  // held.
  if (mod & KMOD_CAPS) states[20] |= 0x01;
  if (mod & KMOD_NUM) states[144] |= 0x01;
  if (mod & KMOD_SCROLL) states[145] |= 0x01;
}

// Builds the whole table to answer for one code. Codes outside 0 to 255 read as up.
bool IsKeyDownAsync(int32_t code) {
  if (code < 0 || code > 255) return false;
  uint8_t states[256];
  ReadKeyboardState(states);
  return (states[code] & 0x80) != 0;
}

bool IsCapsLockOn() { return (SDL_GetModState() & KMOD_CAPS) != 0; }
bool IsNumLockOn() { return (SDL_GetModState() & KMOD_NUM) != 0; }

// Comes from tracked events alone. It stays (0, 0) until a motion, button or warp has been seen.
void GetCursorScreenPosition(int32_t* x, int32_t* y) {
  *x = g_tracker.screenX;
  *y = g_tracker.screenY;
}

// Recorded straight away, so GetCursorScreenPosition reflects the warp without waiting for the
// pump to see an event.
void SetCursorClientPosition(WindowHandle window, int32_t x, int32_t y) {
  if (!window) return;
  SDL_WarpMouseInWindow(window, x, y);
  TrackCursor(SDL_GetWindowID(window), x, y);
}

void ScreenToClient(WindowHandle window, int32_t* x, int32_t* y) {
  int32_t ox = 0, oy = 0;
  WindowOrigin(window, &ox, &oy);
  *x -= ox;
  *y -= oy;
}

void ClientToScreen(WindowHandle window, int32_t* x, int32_t* y) {
  int32_t ox = 0, oy = 0;
  WindowOrigin(window, &ox, &oy);
  *x += ox;
  *y += oy;
}

// A null window reports 0 × 0.
void GetClientSize(WindowHandle window, int32_t* width, int32_t* height) {
  int w = 0, h = 0;
  if (window) SDL_GetWindowSize(window, &w, &h);
  *width = w;
  *height = h;
}

bool IsCursorOverWindow(WindowHandle window) {
  if (!window) return false;
  // Either SDL's own focus or the tracker counts, so entries and moves pushed by tests also count.
  return SDL_GetMouseFocus() == window || g_tracker.overWindow == SDL_GetWindowID(window);
}

// Hides and shows nest. For example, two hides and then one show leave -1, and the cursor stays
// hidden. The new count is returned.
int32_t ShowCursor(bool show) {
  g_cursorCounter += show ? 1 : -1;
  SDL_ShowCursor(g_cursorCounter >= 0 ? SDL_ENABLE : SDL_DISABLE);
  return g_cursorCounter;
}

// Reads SDL's own state, not the counter.
bool IsCursorShowing() { return SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE; }

// The pump calls this for each event it removes. Event types not handled below are ignored.
void TrackInputEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      int32_t sc = event.key.keysym.scancode;
      // A pushed event may carry only a keycode, so the scancode is recovered from it. `sc > 0`
      // drops the event if the scancode is still unknown (0).
      if (sc == SDL_SCANCODE_UNKNOWN) sc = SDL_GetScancodeFromKey(event.key.keysym.sym);
      if (sc > 0 && sc < SDL_NUM_SCANCODES)
        g_tracker.keys[static_cast<size_t>(sc)] = event.type == SDL_KEYDOWN ? 1 : 0;
      break;
    }
    case SDL_MOUSEMOTION:
      TrackCursor(event.motion.windowID, event.motion.x, event.motion.y);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const uint8_t b = event.button.button;
      // Other buttons are not recorded as held, but the event's position is still tracked.
      if (b >= 1 && b <= 5) {
        if (event.type == SDL_MOUSEBUTTONDOWN)
          g_tracker.buttons |= SDL_BUTTON(b);
        else
          g_tracker.buttons &= ~SDL_BUTTON(b);
      }
      TrackCursor(event.button.windowID, event.button.x, event.button.y);
      break;
    }
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_ENTER) {
        g_tracker.overWindow = event.window.windowID;
      } else if (event.window.event == SDL_WINDOWEVENT_LEAVE) {
        // A leave only clears the window it names, so a late leave from one window does not undo
        // an entry into another.
        if (g_tracker.overWindow == event.window.windowID) g_tracker.overWindow = 0;
      } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        // Releases made in another program never reach us: keys held
        // when the focus left must not stay down.
        g_tracker.keys.fill(0);
        // The cursor position and the window under it are kept; only held inputs are dropped.
        g_tracker.buttons = 0;
      }
      break;
    default:
      break;
  }
}

// Clears held keys, held buttons and the window under the cursor. It keeps the last position and
// lastWindow, and leaves SDL's own state alone.
void ResetInputTracking() {
  g_tracker.keys.fill(0);
  g_tracker.buttons = 0;
  g_tracker.overWindow = 0;
}

}  // namespace PAL
