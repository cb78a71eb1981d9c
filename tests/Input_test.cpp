// Keyboard and mouse: the key-id table, the per-key records built from
// events injected into the window system's queue, the release wait, the
// network and replay forms, and the script methods.
#include <SDL.h>
#include <gtest/gtest.h>
#include <lua.hpp>

#include <cmath>
#include <cstring>
#include <vector>

#include "input/Input_Keys.h"
#include "input/Input_Script.h"
#include "input/Internal_Keyboard.h"
#include "input/Internal_Mouse.h"
#include "platform/PAL_Keys.h"
#include "platform/PAL_MessagePump.h"
#include "platform/PAL_Video.h"
#include "platform/PAL_Window.h"

using namespace Input;

namespace {

// ---------------------------------------------------------------- key ids

TEST(KeyIdTable, EveryIdMapsToItsCodeAndBack) {
  // The Part's runs, restated: first id, first code, count.
  struct Run {
    // One run of consecutive key ids naming consecutive virtual-key codes: id + i maps to code + i
    // for i below count.
    int id, code, count;
  };
  // Each run starts at the id where the previous one ends (6 + 2 = 8, 8 + 2 = 10, …, 174 + 22 =
  // 196), so the runs cover ids 0 to 195 without gaps. Codes overlap at three seams: ids 16 and 17
  // both give code 21, ids 20 and 21 both give 25, and ids 125 and 126 both give 146.
  const Run runs[] = {{0, 1, 6},     {6, 8, 2},     {8, 12, 2},    {10, 16, 6},   {16, 21, 1},
                      {17, 21, 1},   {18, 23, 3},   {21, 25, 1},   {22, 27, 31},  {53, 65, 29},
                      {82, 95, 41},  {123, 144, 3}, {126, 146, 5}, {131, 160, 24}, {155, 186, 7},
                      {162, 219, 5}, {167, 225, 7}, {174, 233, 22}};
  // Counts every id visited. Because the runs are contiguous from 0, matching kKeyIdCount at the
  // end shows the table neither stops short nor runs past the last id.
  int checked = 0;
  for (const Run& r : runs) {
    for (int i = 0; i < r.count; ++i) {
      const int id = r.id + i;
      // Forward mapping, e.g. id 22 is the first of the {22, 27, 31} run and gives code 27, which
      // the next test confirms as Escape.
      ASSERT_EQ(KeyIdToVirtualKey(id), r.code + i) << "id " << id;
      // Back: the code names this id, or an earlier alias of the same code.
      const int back = VirtualKeyToKeyId(r.code + i);
      ASSERT_GE(back, 0);
      ASSERT_LE(back, id);
      ASSERT_EQ(KeyIdToVirtualKey(back), r.code + i);
      ++checked;
    }
  }
  // Sums to 196 with the counts above.
  EXPECT_EQ(checked, kKeyIdCount);

  // Aliases go back to the first id of their code.
  EXPECT_EQ(VirtualKeyToKeyId(21), kKeyKana);
  // Code 25 is named by id 20 (the third of the {18, 23, 3} run) and by id 21; the lookup returns
  // the first of these.
  EXPECT_EQ(VirtualKeyToKeyId(25), kKeyHanja);
  EXPECT_EQ(VirtualKeyToKeyId(146), kKeyOem146);
  // Codes no id names, and ids out of range.
  for (int code : {0, 7, 10, 11, 22, 26, 58, 64, 94, 136, 143, 151, 159, 184, 185, 193, 218, 224, 232, 255, -1, 256})
    EXPECT_EQ(VirtualKeyToKeyId(code), -1) << code;
  // Code 0 is itself in the unnamed list above, so 0 unambiguously means no code for ids below 0
  // or at kKeyIdCount and beyond.
  EXPECT_EQ(KeyIdToVirtualKey(-1), 0);
  EXPECT_EQ(KeyIdToVirtualKey(196), 0);
}

// Pins the numeric value of each named constant and its code, so a renumbered table fails here
// rather than silently moving a key.
TEST(KeyIdTable, IdsTheGameUses) {
  const struct {
    int id, code;
  } used[] = {{kKeyTab, 9},  {kKeyReturn, 13}, {kKeyEscape, 27}, {kKeySpace, 32}, {kKeyLeft, 37},
              {kKeyUp, 38},  {kKeyRight, 39},  {kKeyDown, 40},   {kKeyA, 65},     {kKeyC, 67},
              {kKeyD, 68},   {kKeyQ, 81},      {kKeyR, 82},      {kKeyS, 83},     {kKeyV, 86},
              {kKeyW, 87},   {kKeyX, 88},      {kKeyZ, 90},      {kKeyF12, 123},  {kKeyLeftShift, 160},
              {kKeyRightShift, 161}};
  // Parallel to used[], entry by entry: 21 ids in the same order, e.g. kKeyTab is 7, the second id
  // of the {6, 8, 2} run, giving code 9.
  const int ids[] = {7, 9, 22, 27, 32, 33, 34, 35, 53, 55, 56, 69, 70, 71, 74, 75, 76, 78, 110, 131, 132};
  for (size_t i = 0; i < sizeof ids / sizeof ids[0]; ++i) {
    EXPECT_EQ(used[i].id, ids[i]);
    EXPECT_EQ(KeyIdToVirtualKey(used[i].id), used[i].code) << used[i].id;
  }
}

// Every scancode the platform translates must land on a code with a key id. Code 0 marks an
// untranslated scancode and is skipped.
TEST(ScancodeTable, EveryMappedKeyHasAKeyId) {
  int mapped = 0;
  for (int sc = 0; sc < PAL::ScancodeCount(); ++sc) {
    const int code = PAL::ScancodeToVirtualKey(sc);
    if (code == 0) continue;
    ++mapped;
    EXPECT_GE(VirtualKeyToKeyId(code), 0) << "scancode " << sc << " code " << code;
  }
  // Guards against a translation table that maps almost nothing and so passes the loop trivially.
  EXPECT_GT(mapped, 100);
  const struct {
    SDL_Scancode sc;
    int code;
  } spots[] = {{SDL_SCANCODE_A, 65},        {SDL_SCANCODE_0, 48},       {SDL_SCANCODE_ESCAPE, 27},
               {SDL_SCANCODE_SPACE, 32},    {SDL_SCANCODE_RETURN, 13},  {SDL_SCANCODE_LSHIFT, 160},
               {SDL_SCANCODE_RSHIFT, 161},  {SDL_SCANCODE_F12, 123},    {SDL_SCANCODE_KP_0, 96},
               {SDL_SCANCODE_SEMICOLON, 186}, {SDL_SCANCODE_GRAVE, 192}, {SDL_SCANCODE_APOSTROPHE, 222},
               {SDL_SCANCODE_UP, 38},       {SDL_SCANCODE_CAPSLOCK, 20}};
  // The shift keys give the sided codes 160 and 161, not a sideless one, and keypad 0 gives 96,
  // separate from the row digit 0 (48).
  for (const auto& s : spots) EXPECT_EQ(PAL::ScancodeToVirtualKey(s.sc), s.code) << s.sc;
  // Scancodes just outside both ends of the table translate to 0.
  EXPECT_EQ(PAL::ScancodeToVirtualKey(-1), 0);
  EXPECT_EQ(PAL::ScancodeToVirtualKey(PAL::ScancodeCount()), 0);
}

// ------------------------------------------------------ injected events

// An 800 x 600 window under the offscreen driver, away from the desktop's
// origin; events are pushed into SDL's queue and pumped as a frame would.
// The window has no OpenGL surface: loading the GL driver is not needed
// here and would hide leaks of our own behind the driver's.
class InputEvents : public ::testing::Test {
 protected:
  // Pumping once after creation drains the window's own start-up events before the test injects
  // anything. Resetting the tracking and SDL's modifier state clears what earlier tests left
  // behind; a test below sets Num Lock, for example.
  void SetUp() override {
    ASSERT_TRUE(PAL::InitVideo());
    window_ = SDL_CreateWindow("input", 112, 84, 800, 600, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window_, nullptr);
    Pump();
    PAL::ResetInputTracking();
    SDL_SetModState(KMOD_NONE);
  }
  // Pumps first so that releases a test pushed at its end are consumed, then clears the same state
  // as SetUp before the window goes.
  void TearDown() override {
    Pump();
    PAL::ResetInputTracking();
    SDL_SetModState(KMOD_NONE);
    if (window_) SDL_DestroyWindow(window_);
    PAL::QuitVideo();
  }

  uint32_t WindowId() const { return SDL_GetWindowID(window_); }

  // An ASSERT inside a helper returns only from the helper, so a failed pump is recorded and the
  // test body keeps running.
  void Pump() { ASSERT_TRUE(PAL::PumpMessages()); }

  // Each event carries both the scancode and the key symbol SDL derives from it, plus the test
  // window's id, as a real key event for that window would.
  void Key(SDL_Scancode sc, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = WindowId();
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  // Coordinates are in window pixels, top-left origin, as SDL reports them.
  void Button(uint8_t button, bool down, int x, int y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = WindowId();
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  void Motion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = WindowId();
    e.motion.x = x;
    e.motion.y = y;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  // Used for the enter and leave notifications that the in-window flag follows.
  void WindowEvent(SDL_WindowEventID id) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = WindowId();
    e.window.event = id;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }

  // A polled keyboard past its start-up release wait.
  Core::SmartPointer<Keyboard> Polled() {
    // A new keyboard starts in its release wait (see ReleaseWaitSkipsUpdatesUntilEveryKeyIsUp).
    // Ending it lets the first Update read keys at once.
    Core::SmartPointer<Keyboard> k = CreateKeyboard();
    k->EndReleaseWait();
    return k;
  }

  SDL_Window* window_ = nullptr;
};

// The four per-key queries in the order ExpectKey checks them. In the tests, triggered and down
// are both set on the update where a key goes down, and up on the update where it is released.
struct Expect {
  bool pressed, triggered, down, up;
};

// frame is used only to label failure messages.
void ExpectKey(const Keyboard& k, int key, Expect e, int frame) {
  EXPECT_EQ(k.IsPressed(key), e.pressed) << "frame " << frame;
  EXPECT_EQ(k.IsTriggered(key), e.triggered) << "frame " << frame;
  EXPECT_EQ(k.IsDown(key), e.down) << "frame " << frame;
  EXPECT_EQ(k.IsUp(key), e.up) << "frame " << frame;
}

// Traces one press through five updates: down on update 0, held on 1 and 2, released before update
// 3, idle on 4.
TEST_F(InputEvents, KeyHeldForThreeUpdatesThenReleased) {
  auto k = Polled();
  Key(SDL_SCANCODE_SPACE, true);
  const Expect frames[] = {{true, true, true, false},
                           {true, false, false, false},
                           {true, false, false, false},
                           {false, false, false, true},
                           {false, false, false, false}};
  // Cleared before each GetChanges, so every check sees only that update's lists.
  KeyCodeList codes;
  KeyStateList states;
  for (int f = 0; f < 5; ++f) {
    // The release is queued before the fourth pump, so update 3 is the one that reports up.
    if (f == 3) Key(SDL_SCANCODE_SPACE, false);
    Pump();
    k->Update();
    ExpectKey(*k, kKeySpace, frames[f], f);
    codes.clear();
    states.clear();
    // A change list is produced on every update where a key is held or released, not only when its
    // state flips. On the idle update 4 it reports nothing.
    const bool changed = k->GetChanges(codes, states);
    if (f < 4) {
      // Held frames and the release frame are recorded; only Space changed.
      ASSERT_TRUE(changed) << f;
      // The list holds virtual-key codes, not ids: Space is id 27 but code 32.
      ASSERT_EQ(codes, KeyCodeList{32});
      ASSERT_EQ(states.size(), 1u);
      // States store the flags as 0/1 integers.
      EXPECT_EQ(states[0].pressed, frames[f].pressed ? 1 : 0);
      EXPECT_EQ(states[0].up, frames[f].up ? 1 : 0);
    } else {
      EXPECT_FALSE(changed);
    }
  }
}

TEST_F(InputEvents, UpStaysSetWhileAKeyIsPressedAgainRightAway) {
  auto k = Polled();
  Key(SDL_SCANCODE_A, true);
  Pump();
  k->Update();
  Key(SDL_SCANCODE_A, false);
  Pump();
  k->Update();
  Key(SDL_SCANCODE_A, true);
  Pump();
  k->Update();
  // Press, release, press on three consecutive updates. On the third, up from the release is still
  // set alongside pressed, triggered and down.
  ExpectKey(*k, kKeyA, {true, true, true, true}, 2);
}

// A sided modifier also presses the sideless id. Right Shift sets kKeyShift but not Left Shift;
// Left Control sets kKeyControl; Alt stays clear.
TEST_F(InputEvents, SidedModifiersAlsoPressTheSidelessKey) {
  auto k = Polled();
  Key(SDL_SCANCODE_RSHIFT, true);
  Key(SDL_SCANCODE_LCTRL, true);
  Pump();
  k->Update();
  EXPECT_TRUE(k->IsPressed(kKeyRightShift));
  EXPECT_TRUE(k->IsPressed(kKeyShift));
  EXPECT_FALSE(k->IsPressed(kKeyLeftShift));
  EXPECT_TRUE(k->IsPressed(kKeyControl));
  EXPECT_TRUE(k->IsPressed(kKeyLeftControl));
  EXPECT_FALSE(k->IsPressed(kKeyAlt));
}

// While the wait is on, Update ignores keys, and both queries and change lists stay empty.
TEST_F(InputEvents, ReleaseWaitSkipsUpdatesUntilEveryKeyIsUp) {
  auto k = CreateKeyboard();  // the wait is on after construction
  Key(SDL_SCANCODE_SPACE, true);
  Pump();
  KeyCodeList codes;
  KeyStateList states;
  for (int i = 0; i < 5; ++i) {
    k->Update();
    EXPECT_FALSE(k->IsPressed(kKeySpace));
    EXPECT_FALSE(k->GetChanges(codes, states));
  }
  Key(SDL_SCANCODE_SPACE, false);
  Pump();
  // Update 6 sees no key down, so the wait ends and the update runs normally. Space is reported
  // only after it goes down again.
  k->Update();  // nothing down: the wait ends and this update runs
  EXPECT_FALSE(k->IsPressed(kKeySpace));
  Key(SDL_SCANCODE_SPACE, true);
  Pump();
  k->Update();
  EXPECT_TRUE(k->IsTriggered(kKeySpace));
}

// Reset clears the states and restarts the wait while Space is still held. The wait gives up on
// its 121st update and reports the held key as newly pressed and triggered.
TEST_F(InputEvents, ReleaseWaitGivesUpAtTheHundredAndTwentyFirstUpdate) {
  auto k = Polled();
  Key(SDL_SCANCODE_SPACE, true);
  Pump();
  k->Update();
  ASSERT_TRUE(k->IsPressed(kKeySpace));
  k->Reset();
  EXPECT_FALSE(k->IsPressed(kKeySpace));
  for (int i = 1; i <= 120; ++i) {
    k->Update();
    ASSERT_FALSE(k->IsPressed(kKeySpace)) << "update " << i;
  }
  k->Update();  // the 121st
  EXPECT_TRUE(k->IsPressed(kKeySpace));
  EXPECT_TRUE(k->IsTriggered(kKeySpace));
  // The wait is over: the next one goes on normally.
  k->Update();
  // Update 122 is an ordinary held frame.
  ExpectKey(*k, kKeySpace, {true, false, false, false}, 122);
}

// The left button is key id 0 (code 1) and X2 is id 5 (code 6), both in the first {0, 1, 6} run.
TEST_F(InputEvents, MouseButtonsAreKeysButNotSearchedOrCounted) {
  auto k = Polled();
  int32_t key = -1;
  Button(SDL_BUTTON_LEFT, true, 10, 10);
  Pump();
  k->Update();
  EXPECT_TRUE(k->IsPressed(kKeyLeftButton));
  EXPECT_FALSE(k->GetPressed(key));
  EXPECT_FALSE(k->GetTriggered(key));
  // The left button alone does not make AnyKey true.
  EXPECT_FALSE(k->AnyKey());

  Button(SDL_BUTTON_X2, true, 10, 10);
  Pump();
  k->Update();
  EXPECT_TRUE(k->IsPressed(kKeyExtraButton2));
  EXPECT_TRUE(k->AnyKey());  // code 6 counts
  EXPECT_FALSE(k->GetPressed(key));  // id 5 is not searched

  Key(SDL_SCANCODE_Z, true);
  Key(SDL_SCANCODE_B, true);
  Pump();
  k->Update();
  ASSERT_TRUE(k->GetPressed(key));
  // B is id 54 and Z is id 78 in the letter run starting at 53, so B wins.
  EXPECT_EQ(key, kKeyB);  // lowest id first
  ASSERT_TRUE(k->GetTriggered(key));
  EXPECT_EQ(key, kKeyB);
  // These releases are consumed by TearDown's pump.
  Button(SDL_BUTTON_LEFT, false, 10, 10);
  Button(SDL_BUTTON_X2, false, 10, 10);
}

// Toggle keys are read from the system's modifier state when queried.
TEST_F(InputEvents, ToggleStatesComeFromTheSystem) {
  auto k = Polled();
  SDL_SetModState(KMOD_CAPS);
  Key(SDL_SCANCODE_LSHIFT, true);
  Pump();
  k->Update();
  // Caps Lock with Shift held gives the lowercase letter.
  EXPECT_EQ(k->GetKeyAsChar(kKeyA), 'a');  // Caps Lock and Shift cancel out
  SDL_SetModState(KMOD_NONE);
  // No Update in between: dropping Caps Lock changes the result at once while Shift is still held.
  EXPECT_EQ(k->GetKeyAsChar(kKeyA), 'A');
  // Keypad digits give a character only while Num Lock is on.
  EXPECT_EQ(k->GetKeyAsChar(kKeyNumpad5), 0);
  SDL_SetModState(KMOD_NUM);
  EXPECT_EQ(k->GetKeyAsChar(kKeyNumpad5), '5');
  EXPECT_EQ(k->GetKeyAsChar(kKeyDecimal), '.');
  uint8_t states[256];
  PAL::ReadKeyboardState(states);
  // Bit 0 of each entry is the toggle state: Num Lock (code 144) is on and Caps Lock (code 20) is
  // off, matching KMOD_NUM.
  EXPECT_EQ(states[144] & 1, 1);
  EXPECT_EQ(states[20] & 1, 0);
}

// ------------------------------------------------------------ characters

TEST(KeyboardChars, UsLayoutWithAndWithoutShift) {
  // Clears the toggles another test may have left, so Caps Lock and Num Lock cannot change the
  // results. The remote keyboard is driven only by ApplyChanges.
  SDL_SetModState(KMOD_NONE);
  auto k = CreateRemoteKeyboard();
  const struct {
    int key, plain, shifted;
  } cases[] = {{kKeyTab, 9, 9},         {kKeyReturn, 10, 10},     {kKeySpace, 32, 32},
               {kKey0, '0', ')'},        {kKey1, '1', '!'},        {kKey2, '2', '@'},
               {kKey6, '6', '^'},        {kKey9, '9', '('},        {kKeyA, 'a', 'A'},
               {kKeyZ, 'z', 'Z'},        {kKeyMultiply, '*', '*'}, {kKeyAdd, '+', '+'},
               {kKeySubtract, '-', '-'}, {kKeyDivide, '/', '/'},   {kKeyOem1, ';', ':'},
               {kKeyOemPlus, '=', '+'},  {kKeyOemComma, ',', '<'}, {kKeyOemMinus, '-', '_'},
               {kKeyOemPeriod, '.', '>'}, {kKeyOem2, '/', '?'},    {kKeyOem3, '`', '~'},
               {kKeyOem4, '[', '{'},     {kKeyOem5, '\\', '|'},    {kKeyOem6, ']', '}'},
               {kKeyOem7, '\'', '"'},    {kKeyOem8, 0, 0},         {kKeyEscape, 0, 0},
               {kKeyF1, 0, 0},           {kKeyNumpad0, 0, 0},      {kKeyDecimal, 0, 0},
               {-1, 0, 0},               {196, 0, 0}};
  // Three passes: no shift, Left Shift (code 160), Right Shift (code 161). Each ApplyChanges
  // replaces the whole key state, so no pass inherits the previous pass's shift.
  for (int shiftKey : {-1, 160, 161}) {
    KeyCodeList codes;
    KeyStateList states;
    if (shiftKey >= 0) {
      codes.push_back(static_cast<uint8_t>(shiftKey));
      // A shift that is held, with first flag (pressed) set and last flag (up) clear.
      states.push_back(KeyState{1, 0, 1, 0, 0});
    }
    k->ApplyChanges(codes, states);
    // Return gives 10, not its code 13; keys with no character give 0, and so do ids outside
    // 0..195.
    for (const auto& c : cases)
      EXPECT_EQ(k->GetKeyAsChar(c.key), shiftKey >= 0 ? c.shifted : c.plain) << c.key << " shift " << shiftKey;
  }
}

// ------------------------------------------------- network and replays

TEST(KeyboardTransfer, ExportThenImportIntoARemoteKeyboard) {
  // data starts non-null and size negative to show that the export overwrites both.
  auto polled = CreateKeyboard();
  const void* data = reinterpret_cast<const void*>(1);
  int32_t size = -1;
  polled->ExportKeyStates(data, size);
  EXPECT_EQ(data, nullptr);  // no key down
  EXPECT_EQ(size, 0);

  // ApplyChanges also works on a polled keyboard; here it sets Escape newly pressed, A released
  // and Left Shift held.
  polled->ApplyChanges(KeyCodeList{27, 65, 160}, KeyStateList{{1, 1, 1, 1, 0}, {0, 0, 0, 0, 1}, {1, 0, 1, 0, 0}});
  polled->ExportKeyStates(data, size);
  ASSERT_NE(data, nullptr);
  // Three entries of 12 bytes each: the five state bytes, three zero bytes, then the code as a
  // little-endian 32-bit value (27, 65, 160).
  ASSERT_EQ(size, 36);
  const uint8_t golden[36] = {1, 1, 1, 1, 0, 0, 0, 0, 27, 0, 0, 0,   //
                              0, 0, 0, 0, 1, 0, 0, 0, 65, 0, 0, 0,   //
                              1, 0, 1, 0, 0, 0, 0, 0, 160, 0, 0, 0};
  EXPECT_EQ(std::memcmp(data, golden, sizeof golden), 0);

  auto remote = CreateRemoteKeyboard();
  remote->ImportKeyStates(data, size);
  EXPECT_TRUE(remote->IsPressed(kKeyEscape));
  EXPECT_TRUE(remote->IsTriggered(kKeyEscape));
  EXPECT_TRUE(remote->IsUp(kKeyA));
  EXPECT_TRUE(remote->IsPressed(kKeyLeftShift));
  // A remote keyboard exports nothing; a polled one ignores imports.
  remote->ExportKeyStates(data, size);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(size, 0);
  // The null import is ignored; Escape from the earlier ApplyChanges stays pressed.
  polled->ImportKeyStates(nullptr, 0);
  EXPECT_TRUE(polled->IsPressed(kKeyEscape));
}

// Import reads whole 12-byte entries and keeps only codes 0..255.
TEST(KeyboardTransfer, ImportSkipsBadCodesAndPartialEntries) {
  auto remote = CreateRemoteKeyboard();
  remote->ApplyChanges(KeyCodeList{32}, KeyStateList{{1, 0, 1, 0, 0}});
  // The code bytes are little-endian: 0x00 0x01 is 256, and four 0xFF bytes are -1. The last entry
  // has 9 of its 12 bytes.
  std::vector<uint8_t> bytes = {
      1, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x01, 0, 0,     // code 256: skipped
      1, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,  // code -1: skipped
      1, 1, 1, 1, 0, 0, 0, 0, 13, 0, 0, 0,          // Return
      1, 0, 0, 0, 0, 0, 0, 0, 27};                  // partial: ignored
  remote->ImportKeyStates(bytes.data(), static_cast<int32_t>(bytes.size()));
  EXPECT_FALSE(remote->IsPressed(kKeySpace));  // import resets first
  EXPECT_TRUE(remote->IsTriggered(kKeyReturn));
  EXPECT_FALSE(remote->IsPressed(kKeyEscape));
  // A negative size imports nothing but still clears the keys first, so Return is gone.
  remote->ImportKeyStates(bytes.data(), -12);
  EXPECT_FALSE(remote->IsPressed(kKeyReturn));
}

// Three codes but one state: only the first code-state pair is applied, and A stays up.
TEST(KeyboardTransfer, ApplyChangesUsesOnlyPairedEntries) {
  auto k = CreateRemoteKeyboard();
  k->ApplyChanges(KeyCodeList{32, 65, 66}, KeyStateList{{1, 0, 0, 0, 0}});
  EXPECT_TRUE(k->IsPressed(kKeySpace));
  EXPECT_FALSE(k->IsPressed(kKeyA));
  k->Update();  // remote: nothing happens
  EXPECT_TRUE(k->IsPressed(kKeySpace));
  // The interrupt key starts as Escape and can be changed.
  EXPECT_EQ(k->GetInterruptKey(), kKeyEscape);
  k->SetInterruptKey(kKeyQ);
  EXPECT_EQ(k->GetInterruptKey(), kKeyQ);
}

// The remote keyboard is created later but is not registered; only the polled one is.
TEST(KeyboardRegistry, GetKeyboardIsTheLastPolledKeyboardAlive) {
  {
    auto k = CreateKeyboard();
    auto remote = CreateRemoteKeyboard();
    EXPECT_EQ(GetKeyboard().Get(), k.Get());
    // GetKeyboard's returned pointer is released by the end of the previous statement, so a count
    // of 1 means the registry holds no counted reference.
    EXPECT_EQ(k->GetRefCount(), 1);
  }
  EXPECT_EQ(GetKeyboard().Get(), nullptr);
}

// ------------------------------------------------------------------ mouse

class MouseEvents : public InputEvents {
 protected:
  Core::SmartPointer<Mouse> Polled() {
    // A motion first gives the window system a known cursor position inside the window before the
    // mouse exists.
    Motion(1, 1);
    Pump();
    Core::SmartPointer<Mouse> m = CreateMouse();
    m->SetWindow(window_);
    // The wait compares with the position the previous check remembered
    // (process-wide): at most the first update is skipped for it.
    m->Update();
    m->Update();
    return m;
  }
};

// Positions count from the bottom-left: y becomes 599 - y and both axes are clamped to the
// picture. For example, (400, 100) gives (400, 499), and (-5, 300) gives (0, 299) with IsInWindow
// false.
TEST_F(MouseEvents, PositionIsBottomLeftAndClamped) {
  auto m = Polled();
  const struct {
    int x, y;
    int32_t ex, ey;
  } cases[] = {{0, 0, 0, 599}, {799, 599, 799, 0}, {400, 100, 400, 499},
               {-5, 300, 0, 299}, {900, -20, 799, 599}, {10, 700, 10, 0}};
  for (const auto& c : cases) {
    Motion(c.x, c.y);
    Pump();
    m->Update();
    int32_t x = -1, y = -1;
    m->GetPosition(x, y);
    EXPECT_EQ(x, c.ex) << c.x << "," << c.y;
    EXPECT_EQ(y, c.ey) << c.x << "," << c.y;
    EXPECT_EQ(m->GetPosition(), Math::Vector2D(static_cast<float>(c.ex), static_cast<float>(c.ey)));
    EXPECT_EQ(m->GetPositionX(), c.ex);
    EXPECT_EQ(m->GetPositionY(), c.ey);
    const bool inside = c.x >= 0 && c.y >= 0 && c.x < 800 && c.y < 600;
    EXPECT_EQ(m->IsInWindow(), inside) << c.x << "," << c.y;
  }
}

// Full screen on a screen of another size: the window (1280 x 720 here)
// shows the 800 x 600 picture scaled by 1.2 from x 160; positions are the
// picture's, the bars are outside it.
TEST_F(MouseEvents, InAScaledPicturePositionsAreThePictures) {
  // The skip covers displays that will not make a 1280 x 720 window, where the scale and bars
  // below would not hold.
  PAL::Window screen(1280, 720);
  ASSERT_NE(screen.GetHandle(), nullptr);
  int32_t cw = 0, ch = 0;
  screen.GetClientSize(&cw, &ch);
  if (cw != 1280 || ch != 720) GTEST_SKIP() << "this display made the window " << cw << "x" << ch;
  // 720 / 600 gives a scale of 1.2; 800 × 1.2 = 960 wide, leaving bars of (1280 - 960) / 2 = 160
  // on each side.
  screen.SetPictureSize(800, 600);
  auto m = Polled();
  m->SetWindow(screen.GetHandle());
  const struct {
    int x, y;
    int32_t ex, ey;
    bool inside;
  } cases[] = {{160, 0, 0, 599, true},     {1119, 719, 799, 0, true}, {640, 360, 400, 299, true},
               {161, 1, 0, 599, true},     {100, 300, 0, 349, false}, {1200, 300, 799, 349, false}};
  for (const auto& c : cases) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SDL_GetWindowID(screen.GetHandle());
    e.motion.x = c.x;
    e.motion.y = c.y;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    Pump();
    m->Update();
    int32_t x = -1, y = -1;
    m->GetPosition(x, y);
    EXPECT_EQ(x, c.ex) << c.x << "," << c.y;
    EXPECT_EQ(y, c.ey) << c.x << "," << c.y;
    EXPECT_EQ(m->IsInWindow(), c.inside) << c.x << "," << c.y;
  }
  // Placing the cursor goes the other way and reads back the same.
  m->SetPosition(400, 299);
  EXPECT_EQ(m->GetPositionX(), 400);
  EXPECT_EQ(m->GetPositionY(), 299);
  m->SetWindow(window_);
}

// Leave clears the in-window flag on the next update.
TEST_F(MouseEvents, LeavingTheWindowIsNotInWindow) {
  auto m = Polled();
  Motion(50, 50);
  Pump();
  m->Update();
  EXPECT_TRUE(m->IsInWindow());
  WindowEvent(SDL_WINDOWEVENT_LEAVE);
  Pump();
  m->Update();
  EXPECT_FALSE(m->IsInWindow());
  WindowEvent(SDL_WINDOWEVENT_ENTER);
  Pump();
  // No Update here: the enter notification shows up as soon as it is pumped.
  EXPECT_TRUE(m->IsInWindow());
}

TEST_F(MouseEvents, ButtonsAndTheirChangeLists) {
  auto m = Polled();
  Motion(100, 100);
  Pump();
  m->Update();
  MouseChangeRecord rec;
  KeyCodeList buttons{9};
  KeyStateList states;
  EXPECT_TRUE(m->IsMoved());
  // Moving alone is a change. With no button change the given lists are left as they are, so the
  // preloaded 9 survives.
  EXPECT_TRUE(m->GetChanges(rec, buttons, states));  // moved, no button
  EXPECT_EQ(buttons, KeyCodeList{9});                  // lists untouched
  EXPECT_TRUE(rec.moved);
  EXPECT_EQ(rec.x, rec.lastX);

  // Left held over two updates, right clicked within the second.
  Button(SDL_BUTTON_LEFT, true, 100, 100);
  Pump();
  m->Update();
  // A button press without motion is not a move.
  EXPECT_FALSE(m->IsMoved());
  EXPECT_TRUE(m->IsPressed(kMouseLeft));
  EXPECT_TRUE(m->IsTriggered(kMouseLeft));
  EXPECT_TRUE(m->IsDown(kMouseLeft));
  Button(SDL_BUTTON_RIGHT, true, 100, 100);
  Pump();
  m->Update();
  // With button changes the lists are overwritten: the 9 is gone, and buttons use codes 0 left, 1
  // middle and 2 right.
  ASSERT_TRUE(m->GetChanges(rec, buttons, states));
  EXPECT_EQ(buttons, (KeyCodeList{0, 2}));  // the idle middle button is not recorded
  ASSERT_EQ(states.size(), 2u);
  // Left was pressed an update earlier, so it is no longer triggered; right went down this update.
  EXPECT_EQ(states[0].triggered, 0);
  EXPECT_EQ(states[1].triggered, 1);
  EXPECT_TRUE(m->IsTriggered(kMouseRight));
  EXPECT_FALSE(m->IsPressed(kMouseMiddle));

  Button(SDL_BUTTON_RIGHT, false, 100, 100);
  Pump();
  m->Update();
  EXPECT_TRUE(m->IsUp(kMouseRight));
  EXPECT_FALSE(m->IsPressed(kMouseRight));
  EXPECT_TRUE(m->IsPressed(kMouseLeft));
  // Only buttons 0 to 2 exist; anything else reads as neither pressed nor up.
  for (int b : {-1, 3, 100}) {
    EXPECT_FALSE(m->IsPressed(b));
    EXPECT_FALSE(m->IsUp(b));
  }
  Button(SDL_BUTTON_LEFT, false, 100, 100);
  Pump();
  // The first update after the release reports up; the second has neither motion nor buttons, so
  // no change.
  m->Update();
  m->Update();
  EXPECT_FALSE(m->GetChanges(rec, buttons, states));  // still, no button
}

// As with the keyboard, Reset starts a wait that ignores the held button until it is released.
TEST_F(MouseEvents, ReleaseWaitAfterResetWaitsForTheButtons) {
  auto m = Polled();
  Button(SDL_BUTTON_LEFT, true, 30, 30);
  Pump();
  m->Update();
  ASSERT_TRUE(m->IsPressed(kMouseLeft));
  m->Reset();
  EXPECT_FALSE(m->IsPressed(kMouseLeft));
  for (int i = 0; i < 3; ++i) {
    m->Update();
    EXPECT_FALSE(m->IsPressed(kMouseLeft));
  }
  Button(SDL_BUTTON_LEFT, false, 30, 30);
  Pump();
  m->Update();
  Button(SDL_BUTTON_LEFT, true, 30, 30);
  Pump();
  m->Update();
  EXPECT_TRUE(m->IsTriggered(kMouseLeft));
  Button(SDL_BUTTON_LEFT, false, 30, 30);
}

// SetPosition updates the stored position at once, in the same bottom-left coordinates GetPosition
// uses.
TEST_F(MouseEvents, SetPositionReadsBackWithoutAnUpdate) {
  auto m = Polled();
  m->SetPosition(123, 456);
  int32_t x = 0, y = 0;
  m->GetPosition(x, y);
  EXPECT_EQ(x, 123);
  EXPECT_EQ(y, 456);
  // The window system saw the move too: the next update reads it.
  Pump();
  m->Update();
  m->GetPosition(x, y);
  EXPECT_EQ(x, 123);
  EXPECT_EQ(y, 456);
  // The move the window system saw counts as motion on the next update.
  EXPECT_TRUE(m->IsMoved());
}

// With no window set, updates and SetPosition leave the position at (0, 0) and the mouse outside.
TEST_F(MouseEvents, WithoutAWindowEverythingIsZero) {
  auto m = CreateMouse();
  Motion(40, 40);
  Pump();
  m->Update();
  m->SetPosition(10, 10);
  int32_t x = -1, y = -1;
  m->GetPosition(x, y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_FALSE(m->IsInWindow());
  EXPECT_EQ(m->GetWindow(), nullptr);
}

TEST_F(MouseEvents, SnapshotExportAndImport) {
  auto m = Polled();
  Motion(10, 20);
  Button(SDL_BUTTON_MIDDLE, true, 10, 20);
  Pump();
  m->Update();
  const void* data = nullptr;
  int32_t size = 0;
  m->ExportSnapshot(data, size);
  // 28 bytes: three 5-byte button records (left, middle, right), a zero byte, x and y as
  // little-endian 32-bit values at offsets 16 and 20, three flag bytes and a final zero.
  ASSERT_EQ(size, 28);
  const uint8_t* b = static_cast<const uint8_t*>(data);
  const uint8_t golden[28] = {0, 0, 0, 0, 0,  1, 1, 1, 1, 0,  0, 0, 0, 0, 0,  0,
                              10, 0, 0, 0,  0x43, 0x02, 0, 0,  1, 1, 1, 0};  // y = 599 - 20
  EXPECT_EQ(std::memcmp(b, golden, 28), 0);

  auto remote = CreateRemoteMouse();
  // The size must be exactly 28, and the data non-null, or the snapshot is ignored.
  remote->ImportSnapshot(data, 27);  // wrong size: ignored
  EXPECT_FALSE(remote->IsPressed(kMouseMiddle));
  remote->ImportSnapshot(nullptr, 28);
  EXPECT_FALSE(remote->IsPressed(kMouseMiddle));
  remote->ImportSnapshot(data, 28);
  EXPECT_TRUE(remote->IsPressed(kMouseMiddle));
  EXPECT_TRUE(remote->IsMoved());
  EXPECT_TRUE(remote->IsInWindow());
  EXPECT_TRUE(remote->IsCursorVisible());
  int32_t x = 0, y = 0;
  remote->GetPosition(x, y);
  EXPECT_EQ(x, 10);
  // Import takes x and y as stored, with no further flip.
  EXPECT_EQ(y, 579);
  // A remote mouse exports nothing and ignores the polled-only operations.
  const void* none = &size;
  int32_t noneSize = 5;
  remote->ExportSnapshot(none, noneSize);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(noneSize, 0);
  remote->SetWindow(window_);
  EXPECT_EQ(remote->GetWindow(), nullptr);
  remote->Reset();
  // Reset does nothing on a remote mouse; the imported middle button stays pressed.
  EXPECT_TRUE(remote->IsPressed(kMouseMiddle));
  Button(SDL_BUTTON_MIDDLE, false, 10, 20);
}

TEST_F(MouseEvents, ApplyChangesSetsPositionAndMoved) {
  auto m = CreateRemoteMouse();
  MouseChangeRecord rec;
  rec.x = 5;
  rec.y = 6;
  // Code 7 is not a button and is ignored. Moving from the initial position to (5, 6) counts as
  // motion.
  m->ApplyChanges(rec, KeyCodeList{2, 7, 0}, KeyStateList{{1, 1, 1, 1, 0}, {1, 0, 0, 0, 0}, {0, 0, 0, 0, 1}});
  EXPECT_TRUE(m->IsMoved());
  EXPECT_TRUE(m->IsTriggered(kMouseRight));
  EXPECT_TRUE(m->IsUp(kMouseLeft));
  m->ApplyChanges(rec, KeyCodeList{}, KeyStateList{});
  // Empty lists clear every button; the same position as before is not a move.
  EXPECT_FALSE(m->IsMoved());  // same position as before
  EXPECT_FALSE(m->IsPressed(kMouseRight));
  MouseChangeRecord out;
  KeyCodeList buttons;
  KeyStateList states;
  // False with nothing changed, yet the record still holds the current and previous position.
  EXPECT_FALSE(m->GetChanges(out, buttons, states));
  EXPECT_EQ(out.x, 5);
  EXPECT_EQ(out.lastY, 6);
}

TEST_F(MouseEvents, CursorShowAndHideFollowTheDisplayCounter) {
  auto m = Polled();
  m->ShowCursor(false);
  EXPECT_FALSE(m->IsCursorVisible());
  m->ShowCursor(false);
  EXPECT_FALSE(m->IsCursorVisible());
  // Counter at -3; one show request repeats until it is 0 or more.
  PAL::ShowCursor(false);
  m->ShowCursor(true);
  EXPECT_TRUE(m->IsCursorVisible());
  // PAL::ShowCursor returns the new counter: one hide takes it to -1, one show back to 0.
  EXPECT_EQ(PAL::ShowCursor(false), -1);  // the show left the counter at 0
  EXPECT_EQ(PAL::ShowCursor(true), 0);
}

// ----------------------------------------------------------------- scripts

class Scripts : public ::testing::Test {
 protected:
  // A fresh Lua state per test, so stack contents never carry over.
  void SetUp() override { L = luaL_newstate(); }
  void TearDown() override { lua_close(L); }
  // Finds a method by name in a table ended by a null name, runs it on self and returns its result
  // count. An unknown name fails the test and returns 0.
  template <class T>
  int Call(const ScriptMethod<T>* table, const char* name, T& self) {
    for (const ScriptMethod<T>* m = table; m->name; ++m)
      if (std::strcmp(m->name, name) == 0) return m->function(self, L);
    ADD_FAILURE() << "no method " << name;
    return 0;
  }
  lua_State* L = nullptr;
};

TEST_F(Scripts, KeyboardMethods) {
  auto k = CreateRemoteKeyboard();
  k->ApplyChanges(KeyCodeList{32}, KeyStateList{{1, 1, 1, 1, 0}});
  const ScriptMethod<Keyboard>* t = GetKeyboardScriptMethods();

  // With an empty stack the method pushes nothing.
  EXPECT_EQ(Call(t, "IsPressed", *k), 0);  // no argument, no result
  lua_pushnumber(L, kKeySpace);
  ASSERT_EQ(Call(t, "IsPressed", *k), 1);
  EXPECT_TRUE(lua_toboolean(L, -1));
  lua_settop(L, 0);
  // A number far beyond any key id reads as not triggered; NaN below reads as not down.
  lua_pushnumber(L, 1e300);  // no key
  ASSERT_EQ(Call(t, "IsTriggered", *k), 1);
  EXPECT_FALSE(lua_toboolean(L, -1));
  lua_settop(L, 0);
  lua_pushnumber(L, std::nan(""));
  ASSERT_EQ(Call(t, "IsDown", *k), 1);
  EXPECT_FALSE(lua_toboolean(L, -1));
  lua_settop(L, 0);
  // Pushes the triggered key's id.
  ASSERT_EQ(Call(t, "GetTriggered", *k), 1);
  EXPECT_EQ(lua_tonumber(L, -1), kKeySpace);
  lua_settop(L, 0);
  ASSERT_EQ(Call(t, "AnyKey", *k), 1);
  EXPECT_TRUE(lua_toboolean(L, -1));
  lua_settop(L, 0);
  lua_pushnumber(L, kKeySpace);
  ASSERT_EQ(Call(t, "GetKeyAsChar", *k), 1);
  // Space's character is 32.
  EXPECT_EQ(lua_tonumber(L, -1), 32);
  lua_settop(L, 0);
  k->ApplyChanges(KeyCodeList{}, KeyStateList{});
  EXPECT_EQ(Call(t, "GetPressed", *k), 0);  // nothing pressed: no result
}

TEST_F(Scripts, MouseMethodsAndPushes) {
  auto m = CreateRemoteMouse();
  // Byte offsets as in the snapshot layout: left button bytes 1, 1, 1, 1, 0 (pressed), x = 7 at
  // offset 16, y = 9 at 20, flag byte 24 set.
  uint8_t snap[28] = {1, 1, 1, 1, 0};
  snap[16] = 7;
  snap[20] = 9;
  snap[24] = 1;
  m->ImportSnapshot(snap, 28);
  const ScriptMethod<Mouse>* t = GetMouseScriptMethods();
  ASSERT_EQ(Call(t, "GetPosition", *m), 1);
  ASSERT_TRUE(lua_istable(L, -1));
  // Each getfield pushes, so X is at -2 and Y at -1.
  lua_getfield(L, -1, "X");
  lua_getfield(L, -2, "Y");
  EXPECT_EQ(lua_tonumber(L, -2), 7);
  EXPECT_EQ(lua_tonumber(L, -1), 9);
  lua_settop(L, 0);
  ASSERT_EQ(Call(t, "IsInWindow", *m), 1);
  EXPECT_TRUE(lua_toboolean(L, -1));
  lua_settop(L, 0);
  EXPECT_EQ(Call(t, "IsPressed", *m), 0);
  // Button 0, the left one set in the snapshot.
  lua_pushnumber(L, 0);
  ASSERT_EQ(Call(t, "IsPressed", *m), 1);
  EXPECT_TRUE(lua_toboolean(L, -1));
  lua_settop(L, 0);

  // Pushed with their class metatables.
  luaL_newmetatable(L, "MouseImp");
  lua_pop(L, 1);
  m->PushToScript(L);
  ASSERT_TRUE(lua_isuserdata(L, -1));
  // The userdata block holds a pointer to the mouse object itself.
  EXPECT_EQ(*static_cast<void**>(lua_touserdata(L, -1)), static_cast<void*>(m.Get()));
  lua_getmetatable(L, -1);
  luaL_getmetatable(L, "MouseImp");
  EXPECT_TRUE(lua_rawequal(L, -1, -2));
  lua_settop(L, 0);
  auto k = CreateRemoteKeyboard();
  luaL_newmetatable(L, "KeyboardImp");
  lua_pop(L, 1);
  k->PushToScript(L);
  lua_getmetatable(L, -1);
  luaL_getmetatable(L, "KeyboardImp");
  EXPECT_TRUE(lua_rawequal(L, -1, -2));
  EXPECT_STREQ(k->GetClassName(), "KeyboardImp");
  EXPECT_STREQ(m->GetClassName(), "MouseImp");
}

}  // namespace
