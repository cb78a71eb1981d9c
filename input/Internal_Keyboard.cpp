/*
 * Keeps a record per virtual-key code in keys_. A polled keyboard fills it by reading the system
 * keyboard in each Update; a remote one fills it from imported packed entries or replayed change
 * lists. Queries turn a key id into its code through Find and read one field of that record.
 * Update lists the codes whose records changed so that GetChanges can hand them to replay. Reset
 * starts a release wait that makes Update skip frames until every key is up or the limit passes.
 * The polled keyboard registers itself for GetKeyboard and unregisters on destruction.
 */
#include "input/Internal_Keyboard.h"

#include <cstring>

#include "platform/PAL_Keys.h"

namespace Input {

namespace {

// The polled keyboard GetKeyboard hands out; cleared when it goes.
KeyboardImp* g_keyboard = nullptr;

// The last export, reused by the next one.
PackedKeyState g_exported[256];

// A key's system state byte has its high bit set while the key is held; the other bits are
// ignored.
constexpr uint8_t kDownBit = 0x80;

// A null record, which comes from an out-of-range id, reads as not set.
bool IsSet(const KeyState* s, uint8_t KeyState::*field) { return s && s->*field != 0; }

bool AnyByteSet(const KeyState& s) { return s.pressed || s.triggered || s.held || s.down || s.up; }

// Shifted digits 0..9 on a US layout.
constexpr char kShiftedDigits[10] = {')', '!', '@', '#', '$', '%', '^', '&', '*', '('};

}  // namespace

Keyboard::~Keyboard() = default;

// Records start zeroed and releaseWait_ starts true, so a new polled keyboard also waits for every
// key to be up before its first real update.
KeyboardImp::KeyboardImp(bool remote) : remote_(remote ? 1 : 0) { ClearRecords(); }

KeyboardImp::~KeyboardImp() {
  if (g_keyboard == this) g_keyboard = nullptr;
}

void KeyboardImp::PushToScript(lua_State* state) { Core::PushObjectToScript(state, this, kScriptClassName); }
const char* KeyboardImp::GetClassName() const { return kScriptClassName; }
uint32_t KeyboardImp::GetSize() const { return sizeof(KeyboardImp); }

void KeyboardImp::ClearRecords() { std::memset(keys_, 0, sizeof keys_); }

const KeyState* KeyboardImp::Find(int32_t key) const {
  if (key < 0 || key >= kKeyIdCount) return nullptr;
  return &keys_[KeyIdToVirtualKey(key)];
}

void KeyboardImp::Update() {
  if (remote_) return;

  uint8_t system[256];
  PAL::ReadKeyboardState(system);

  // Each skipped update is counted; past kReleaseWaitLimit the wait ends even with a key still
  // held, so a stuck key cannot block input for good.
  if (releaseWait_) {
    ++releaseWaitCounter_;
    if (releaseWaitCounter_ > kReleaseWaitLimit) {
      EndReleaseWait();
    } else {
      for (int32_t code = 0; code < 255; ++code) {
        if (system[code] & kDownBit) return;  // still held: skip the whole update
      }
      EndReleaseWait();
    }
  }

  // The change lists describe this update only, so they are emptied even when no key changes.
  changedCodes_.clear();
  changedStates_.clear();
  // Code 255 is never updated.
  for (int32_t code = 0; code < 255; ++code) {
    KeyState& s = keys_[code];
    if (ApplyPolledState(s, (system[code] & kDownBit) != 0)) {
      changedCodes_.push_back(static_cast<uint8_t>(code));
      changedStates_.push_back(s);
    }
  }
}

bool KeyboardImp::IsPressed(int32_t key) const { return IsSet(Find(key), &KeyState::pressed); }
bool KeyboardImp::IsTriggered(int32_t key) const { return IsSet(Find(key), &KeyState::triggered); }
bool KeyboardImp::IsDown(int32_t key) const { return IsSet(Find(key), &KeyState::down); }
bool KeyboardImp::IsUp(int32_t key) const { return IsSet(Find(key), &KeyState::up); }

bool KeyboardImp::AnyKey() const {
  for (int32_t code = 6; code < 256; ++code) {
    if (keys_[code].pressed) return true;
  }
  return false;
}

bool KeyboardImp::GetPressed(int32_t& key) const {
  for (int32_t id = kKeyBackspace; id < kKeyIdCount; ++id) {
    if (IsPressed(id)) {
      key = id;
      return true;
    }
  }
  return false;
}

bool KeyboardImp::GetTriggered(int32_t& key) const {
  for (int32_t id = kKeyBackspace; id < kKeyIdCount; ++id) {
    if (IsTriggered(id)) {
      key = id;
      return true;
    }
  }
  return false;
}

int32_t KeyboardImp::GetKeyAsChar(int32_t key) const {
  const bool shift = IsPressed(kKeyLeftShift) || IsPressed(kKeyRightShift);
  // Worked case: with Shift held, kKey0 + 3 gives kShiftedDigits[3], which is '#'; without Shift
  // it gives '3'.
  if (key >= kKey0 && key <= kKey9) {
    const int32_t digit = key - kKey0;
    return shift ? kShiftedDigits[digit] : '0' + digit;
  }
  if (key >= kKeyA && key <= kKeyZ) {
    // Shift inverts Caps Lock: with Caps Lock on and Shift held, kKeyA gives 'a'.
    const bool upper = shift != PAL::IsCapsLockOn();
    return (upper ? 'A' : 'a') + (key - kKeyA);
  }
  if (key >= kKeyNumpad0 && key <= kKeyNumpad9) return PAL::IsNumLockOn() ? '0' + (key - kKeyNumpad0) : 0;

  struct Pair {
    char plain, shifted;
  };
  // A key matched by no case keeps {0, 0} and returns 0 whether or not Shift is held.
  Pair p{0, 0};
  switch (key) {
    case kKeyTab: p = {'\t', '\t'}; break;
    case kKeyReturn: p = {'\n', '\n'}; break;
    case kKeySpace: p = {' ', ' '}; break;
    case kKeyMultiply: p = {'*', '*'}; break;
    case kKeyAdd: p = {'+', '+'}; break;
    case kKeySubtract: p = {'-', '-'}; break;
    case kKeyDecimal: return PAL::IsNumLockOn() ? '.' : 0;
    case kKeyDivide: p = {'/', '/'}; break;
    case kKeyOem1: p = {';', ':'}; break;
    case kKeyOemPlus: p = {'=', '+'}; break;
    case kKeyOemComma: p = {',', '<'}; break;
    case kKeyOemMinus: p = {'-', '_'}; break;
    case kKeyOemPeriod: p = {'.', '>'}; break;
    case kKeyOem2: p = {'/', '?'}; break;
    case kKeyOem3: p = {'`', '~'}; break;
    case kKeyOem4: p = {'[', '{'}; break;
    case kKeyOem5: p = {'\\', '|'}; break;
    case kKeyOem6: p = {']', '}'}; break;
    case kKeyOem7: p = {'\'', '"'}; break;
    default: break;
  }
  return shift ? p.shifted : p.plain;
}

void KeyboardImp::Reset() {
  ClearRecords();
  // The counter keeps its value: it is 0 whenever no wait is running.
  releaseWait_ = true;
}

void KeyboardImp::EndReleaseWait() {
  releaseWait_ = false;
  releaseWaitCounter_ = 0;
}

void KeyboardImp::ImportKeyStates(const void* data, int32_t size) {
  if (!remote_) return;
  // The reset comes before the data check, so null or empty data leaves every key released.
  Reset();
  if (!data || size <= 0) return;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  // Trailing bytes that do not fill a whole entry are dropped: with 12-byte entries, 30 bytes give
  // 2 entries.
  const int32_t count = size / static_cast<int32_t>(sizeof(PackedKeyState));
  for (int32_t i = 0; i < count; ++i) {
    PackedKeyState entry;
    // The copy goes byte by byte because the incoming buffer need not be aligned for
    // PackedKeyState.
    std::memcpy(&entry, bytes + static_cast<size_t>(i) * sizeof entry, sizeof entry);
    const int32_t code = entry.GetCode();
    if (code < 0 || code > 255) continue;
    keys_[code] = entry.state;
  }
}

void KeyboardImp::ExportKeyStates(const void*& data, int32_t& size) {
  data = nullptr;
  size = 0;
  if (remote_) return;
  // Cleared first so that entries past this export's count hold nothing from an earlier export.
  std::memset(g_exported, 0, sizeof g_exported);
  int32_t count = 0;
  for (int32_t code = 0; code < 256; ++code) {
    if (!AnyByteSet(keys_[code])) continue;
    PackedKeyState& entry = g_exported[count++];
    entry.state = keys_[code];
    entry.SetCode(code);
  }
  if (count == 0) return;
  data = g_exported;
  size = count * static_cast<int32_t>(sizeof(PackedKeyState));
}

bool KeyboardImp::GetChanges(KeyCodeList& codes, KeyStateList& states) const {
  if (changedCodes_.empty()) return false;
  // Copies, so the caller's lists stay valid after the next Update clears these.
  codes = changedCodes_;
  states = changedStates_;
  return true;
}

void KeyboardImp::ApplyChanges(const KeyCodeList& codes, const KeyStateList& states) {
  // Any key missing from the lists ends up released rather than keeping its earlier record.
  ClearRecords();
  // The lists may come from a file: only pairs present in both count.
  const size_t n = codes.size() < states.size() ? codes.size() : states.size();
  for (size_t i = 0; i < n; ++i) keys_[codes[i]] = states[i];
}

Core::SmartPointer<Keyboard> CreateKeyboard() {
  // g_keyboard holds no reference; the destructor clears it, so GetKeyboard does not hand out this
  // keyboard after it is destroyed.
  KeyboardImp* keyboard = new ("Internal_Keyboard", __LINE__) KeyboardImp(false);
  g_keyboard = keyboard;
  return Core::SmartPointer<Keyboard>(keyboard);
}

Core::SmartPointer<Keyboard> CreateRemoteKeyboard() {
  // Not stored in g_keyboard, so GetKeyboard keeps returning the polled keyboard.
  return Core::SmartPointer<Keyboard>(new ("Internal_Keyboard", __LINE__) KeyboardImp(true));
}

Core::SmartPointer<Keyboard> GetKeyboard() { return Core::SmartPointer<Keyboard>(g_keyboard); }

}  // namespace Input
