// Modal message boxes in the engine's own button codes.
//
// Port contract:
// - ShowMessageBox never blocks a run that no person watches: with no
//   display (none named, or an SDL video driver that draws nowhere) or with
//   ZORVANE_HEADLESS=1, it prints "caption: text" to stderr and returns the
//   default answer of the button set (DefaultMessageBoxAnswer).
// - Otherwise it shows a box without an owner window and returns the code
//   of the button chosen; a box the system cannot show falls back to the
//   headless path. A display is what counts, not a terminal: a game started
//   from a desktop has none, and its player sees only the box.
// - While a test hook is set (SetMessageBoxHook), every box goes to it
//   instead and its answer is returned; boxes count as shown.
// - The text a box shows (and a hook gets) is broken into lines of at most
//   kBoxLineWidth characters (WrapBoxText), so that a box fits an
//   800 x 600 screen; the headless line on stderr stays whole.
// - A box waiting for the player ends on a quit signal (SIGTERM, SIGINT;
//   see PAL_MessagePump.h) with the set's default answer, and goes with the
//   program when a second one ends it. For that the box is shown by the
//   program's own executable started anew, which, told so by its
//   environment, shows the box before main and writes the answer down a
//   pipe. A box process that ends without writing it (whatever its exit
//   status) showed nothing: the headless path is taken.
// - Return chooses the first button; Escape chooses Cancel where the set
//   has one, and closes a box of one button as Return does.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace PAL {

// Button and answer codes; a set of buttons is the sum of its codes.
enum MessageBoxResult : int32_t {
  kMessageBoxAbort = 0,
  kMessageBoxCancel = 2,
  kMessageBoxContinue = 4,
  kMessageBoxIgnore = 8,
  kMessageBoxNo = 16,
  kMessageBoxOK = 32,
  kMessageBoxRetry = 64,
  kMessageBoxTryAgain = 128,
  kMessageBoxYes = 256,
};

// Icon kinds; any other value shows no icon.
enum MessageBoxIcon : int32_t {
  kMessageBoxIconInformation = 1,
  kMessageBoxIconWarning = 2,
  kMessageBoxIconError = 3,
  kMessageBoxIconQuestion = 4,
};

MessageBoxResult ShowMessageBox(const char* caption, const char* text, int32_t icon,
                                int32_t buttons);

// The widest line a box shows, in characters.
constexpr size_t kBoxLineWidth = 70;
// `text` with each of its lines longer than `width` characters broken into
// lines of at most `width`: at the last space that allows (the space
// goes) or after the last '/' within a path (it stays; never after the
// '/' that opens one), else where the line is full.
// Its own line breaks stay.
std::string WrapBoxText(const std::string& text, size_t width);

// False when boxes take the headless path (see above).
bool CanShowMessageBoxes();

// A failure the player must see: an error box with an OK button, captioned
// `caption`, when boxes can be shown; nothing otherwise (the caller has
// already said it on stderr, which is all a headless run reads).
void ShowErrorBox(const char* caption, const char* text);

// Test hook: records or answers boxes in place of the screen; null ends it.
using MessageBoxHook = MessageBoxResult (*)(const char* caption, const char* text, int32_t icon, int32_t buttons);
void SetMessageBoxHook(MessageBoxHook hook);

// The answer a headless box gives: the set's first button (what Enter
// chooses), except that Retry/Cancel answers Cancel so that a caller that
// loops on Retry cannot spin forever. Unknown sets answer OK.
MessageBoxResult DefaultMessageBoxAnswer(int32_t buttons);

}  // namespace PAL
