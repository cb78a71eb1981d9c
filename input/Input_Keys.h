// Key ids, the per-key state record and the packed form the network sends.
//
// Key ids are the engine's own numbers (0 to 195). Each maps to a Windows
// virtual-key code through one fixed table; the platform layer reports key
// and mouse-button state in those codes, so keyboards, replays and network
// messages all speak virtual-key codes while game code speaks key ids.
// Aliases that share a code (Kana/Hangeul/Hangul, Hanja/Kanji, OEM 146)
// have ids of their own.
#pragma once
#include <cstdint>
#include <vector>

namespace Input {

enum KeyId : int32_t {
  kKeyLeftButton = 0,
  kKeyRightButton,
  kKeyCancel,
  kKeyMiddleButton,
  kKeyExtraButton1,
  kKeyExtraButton2,
  kKeyBackspace,  // 6
  kKeyTab,
  kKeyClear,  // 8
  kKeyReturn,
  kKeyShift,  // 10
  kKeyControl,
  kKeyAlt,
  kKeyPause,
  kKeyCapsLock,
  kKeyKana,
  kKeyHangeul,  // 16
  kKeyHangul,   // 17
  kKeyJunja,    // 18
  kKeyFinal,
  kKeyHanja,
  kKeyKanji,   // 21
  kKeyEscape,  // 22
  kKeyConvert,
  kKeyNonconvert,
  kKeyAccept,
  kKeyModeChange,
  kKeySpace,  // 27
  kKeyPageUp,
  kKeyPageDown,
  kKeyEnd,
  kKeyHome,
  kKeyLeft,  // 32
  kKeyUp,
  kKeyRight,
  kKeyDown,
  kKeySelect,
  kKeyPrint,
  kKeyExecute,
  kKeyPrintScreen,
  kKeyInsert,
  kKeyDelete,
  kKeyHelp,
  kKey0,  // 43
  kKey1,
  kKey2,
  kKey3,
  kKey4,
  kKey5,
  kKey6,
  kKey7,
  kKey8,
  kKey9,
  kKeyA,  // 53
  kKeyB,
  kKeyC,
  kKeyD,
  kKeyE,
  kKeyF,
  kKeyG,
  kKeyH,
  kKeyI,
  kKeyJ,
  kKeyK,
  kKeyL,
  kKeyM,
  kKeyN,
  kKeyO,
  kKeyP,
  kKeyQ,
  kKeyR,
  kKeyS,
  kKeyT,
  kKeyU,
  kKeyV,
  kKeyW,
  kKeyX,
  kKeyY,
  kKeyZ,
  kKeyLeftWindows,  // 79
  kKeyRightWindows,
  kKeyApplications,
  kKeySleep,    // 82
  kKeyNumpad0,  // 83
  kKeyNumpad1,
  kKeyNumpad2,
  kKeyNumpad3,
  kKeyNumpad4,
  kKeyNumpad5,
  kKeyNumpad6,
  kKeyNumpad7,
  kKeyNumpad8,
  kKeyNumpad9,
  kKeyMultiply,  // 93
  kKeyAdd,
  kKeySeparator,
  kKeySubtract,
  kKeyDecimal,
  kKeyDivide,
  kKeyF1,  // 99
  kKeyF2,
  kKeyF3,
  kKeyF4,
  kKeyF5,
  kKeyF6,
  kKeyF7,
  kKeyF8,
  kKeyF9,
  kKeyF10,
  kKeyF11,
  kKeyF12,  // 110
  kKeyF13,
  kKeyF14,
  kKeyF15,
  kKeyF16,
  kKeyF17,
  kKeyF18,
  kKeyF19,
  kKeyF20,
  kKeyF21,
  kKeyF22,
  kKeyF23,
  kKeyF24,
  kKeyNumLock,  // 123
  kKeyScrollLock,
  kKeyOem146,
  kKeyOem146Alias,  // 126
  kKeyOem147,
  kKeyOem148,
  kKeyOem149,
  kKeyOem150,
  kKeyLeftShift,  // 131
  kKeyRightShift,
  kKeyLeftControl,
  kKeyRightControl,
  kKeyLeftAlt,
  kKeyRightAlt,
  kKeyBrowserBack,
  kKeyBrowserForward,
  kKeyBrowserRefresh,
  kKeyBrowserStop,
  kKeyBrowserSearch,
  kKeyBrowserFavorites,
  kKeyBrowserHome,
  kKeyVolumeMute,
  kKeyVolumeDown,
  kKeyVolumeUp,
  kKeyMediaNextTrack,
  kKeyMediaPrevTrack,
  kKeyMediaStop,
  kKeyMediaPlayPause,
  kKeyLaunchMail,
  kKeyLaunchMediaSelect,
  kKeyLaunchApp1,
  kKeyLaunchApp2,
  kKeyOem1,  // 155: ;:
  kKeyOemPlus,
  kKeyOemComma,
  kKeyOemMinus,
  kKeyOemPeriod,
  kKeyOem2,  // /?
  kKeyOem3,  // `~
  kKeyOem4,  // 162: [{
  kKeyOem5,  // \|
  kKeyOem6,  // ]}
  kKeyOem7,  // '"
  kKeyOem8,
  kKeyOem225,  // 167
  kKeyOem102,
  kKeyIcoHelp,
  kKeyOem228,
  kKeyProcess,
  kKeyOem230,
  kKeyPacket,
  kKeyOemReset,  // 174
  kKeyOemJump,
  kKeyOemPa1,
  kKeyOemPa2,
  kKeyOemPa3,
  kKeyOemWsCtrl,
  kKeyOemCuSel,
  kKeyOemAttn,
  kKeyOemFinish,
  kKeyOemCopy,
  kKeyOemAuto,
  kKeyOemEnlw,
  kKeyOemBackTab,
  kKeyAttn,
  kKeyCrSel,
  kKeyExSel,
  kKeyEraseEof,
  kKeyPlay,
  kKeyZoom,
  kKeyNoName,
  kKeyPa1,
  kKeyOemClear,  // 195
  kKeyIdCount
};
static_assert(kKeyIdCount == 196, "the key-id table has 196 entries");

// Virtual-key code of a key id; 0 for an id outside 0..195.
uint8_t KeyIdToVirtualKey(int32_t key);
// The first key id of a virtual-key code (aliases map back to the lowest
// id of their code); -1 for a code that no key id names.
int32_t VirtualKeyToKeyId(int32_t code);

// One key or mouse button, five bytes, copied whole into snapshots, change
// lists and network messages. Bytes are flags (0 or 1 when this engine
// writes them; any non-zero byte reads as set).
struct KeyState {
  uint8_t pressed;    // down now
  uint8_t triggered;  // went down in this update
  uint8_t held;       // was already down at the previous update
  uint8_t down;       // set and cleared with `triggered`
  uint8_t up;         // went up in this update
};
static_assert(sizeof(KeyState) == 5, "KeyState is a 5-byte wire record");

// Applies one polled reading to a key's record. Returns true when the
// update is a change worth recording (the key is down, or it went up).
bool ApplyPolledState(KeyState& state, bool isDown);

// An exported key state as the network layer sends it: the state, three
// zero bytes, the virtual-key code as a little-endian int32.
struct PackedKeyState {
  KeyState state;
  uint8_t reserved[3];
  uint8_t code[4];

  int32_t GetCode() const;
  void SetCode(int32_t value);
};
static_assert(sizeof(PackedKeyState) == 12, "PackedKeyState is a 12-byte wire record");

// Change lists: the codes (or mouse button numbers) that changed in an
// update and a copy of each one's record, parallel.
using KeyCodeList = std::vector<uint8_t>;
using KeyStateList = std::vector<KeyState>;

}  // namespace Input
