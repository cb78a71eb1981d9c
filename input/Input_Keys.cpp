#include "input/Input_Keys.h"

#include <array>
#include <cstddef>

namespace Input {

namespace {

// The table in runs: consecutive ids mapped to consecutive codes. The
// virtual-key constants in numeric order, aliases given ids of their own.
struct Run {
  int32_t firstId;
  int32_t firstCode;
  int32_t count;
};
constexpr Run kRuns[] = {
    {0, 1, 6},      // mouse buttons and Cancel
    {6, 8, 2},      // Backspace, Tab
    {8, 12, 2},     // Clear, Return
    {10, 16, 6},    // Shift .. Kana
    {16, 21, 1},    // Hangeul
    {17, 21, 1},    // Hangul
    {18, 23, 3},    // Junja, Final, Hanja
    {21, 25, 1},    // Kanji
    {22, 27, 31},   // Escape .. digits
    {53, 65, 29},   // letters, Windows keys, Applications
    {82, 95, 41},   // Sleep, keypad, F1-F24
    {123, 144, 3},  // Num Lock, Scroll Lock, OEM 146
    {126, 146, 5},  // OEM 146 again, OEM 147-150
    {131, 160, 24}, // left/right modifiers, browser and media keys
    {155, 186, 7},  // OEM 1 .. OEM 3
    {162, 219, 5},  // OEM 4 .. OEM 8
    {167, 225, 7},  // OEM 225 .. Packet
    {174, 233, 22}, // OEM 233 .. Clear
};

struct Tables {
  std::array<uint8_t, kKeyIdCount> codeOfId{};
  std::array<int16_t, 256> idOfCode{};
};

constexpr Tables BuildTables() {
  Tables t{};
  for (auto& id : t.idOfCode) id = -1;
  int32_t next = 0;
  for (const Run& r : kRuns) {
    if (r.firstId != next) throw "key-id runs must be contiguous";
    for (int32_t i = 0; i < r.count; ++i) {
      const int32_t id = r.firstId + i;
      const int32_t code = r.firstCode + i;
      t.codeOfId[static_cast<std::size_t>(id)] = static_cast<uint8_t>(code);
      if (t.idOfCode[static_cast<std::size_t>(code)] < 0) t.idOfCode[static_cast<std::size_t>(code)] = static_cast<int16_t>(id);
    }
    next += r.count;
  }
  if (next != kKeyIdCount) throw "key-id runs must cover every id";
  return t;
}

constexpr Tables kTables = BuildTables();

}  // namespace

uint8_t KeyIdToVirtualKey(int32_t key) {
  if (key < 0 || key >= kKeyIdCount) return 0;
  return kTables.codeOfId[static_cast<std::size_t>(key)];
}

int32_t VirtualKeyToKeyId(int32_t code) {
  if (code < 0 || code > 255) return -1;
  return kTables.idOfCode[static_cast<std::size_t>(code)];
}

bool ApplyPolledState(KeyState& s, bool isDown) {
  if (isDown) {
    if (s.held) {
      s.pressed = 1;
      s.triggered = 0;
      s.down = 0;
    } else {
      s.pressed = 1;
      s.triggered = 1;
      s.held = 1;
      s.down = 1;
    }
    // `up` stays as it was: the first later update that finds the key up
    // and not held clears it.
    return true;
  }
  s.pressed = 0;
  s.up = s.held ? 1 : 0;
  s.triggered = 0;
  s.held = 0;
  s.down = 0;
  return s.up != 0;
}

int32_t PackedKeyState::GetCode() const {
  const uint32_t v = static_cast<uint32_t>(code[0]) | (static_cast<uint32_t>(code[1]) << 8) |
                     (static_cast<uint32_t>(code[2]) << 16) | (static_cast<uint32_t>(code[3]) << 24);
  return static_cast<int32_t>(v);
}

void PackedKeyState::SetCode(int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  code[0] = static_cast<uint8_t>(v);
  code[1] = static_cast<uint8_t>(v >> 8);
  code[2] = static_cast<uint8_t>(v >> 16);
  code[3] = static_cast<uint8_t>(v >> 24);
}

}  // namespace Input
