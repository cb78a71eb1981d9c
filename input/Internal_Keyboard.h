// Keyboard state for a frame-based game.
//
// Once per frame `Update` reads every virtual key and turns it into a
// record per key (held now, went down, went up), so game code asks simple
// questions instead of handling messages. A remote keyboard is fed from
// elsewhere instead: the network layer imports key states into one per
// remote player, and replay playback applies recorded changes. After a
// `Reset` (every level switch) a polled keyboard ignores input until every
// key is let go, so that a key held across the switch does not act in the
// new level.
#pragma once
#include <cstdint>

#include "core/Core_Object.h"
#include "input/Input_Keys.h"

namespace Input {

class Keyboard : public Core::Object {
 public:
  ~Keyboard() override = 0;

  virtual void Update() = 0;
  // Bytes 0, 1, 3 and 4 of the key's record; false for an id outside
  // 0..195.
  virtual bool IsPressed(int32_t key) const = 0;
  virtual bool IsTriggered(int32_t key) const = 0;
  virtual bool IsDown(int32_t key) const = 0;
  virtual bool IsUp(int32_t key) const = 0;
  // Any key pressed among virtual-key codes 6..255 (the mouse buttons and
  // Cancel, codes 1..5, do not count).
  virtual bool AnyKey() const = 0;
  // The first key id from 6 up that is pressed (triggered).
  virtual bool GetPressed(int32_t& key) const = 0;
  virtual bool GetTriggered(int32_t& key) const = 0;
  // The character a US layout gives the key, with Shift and Caps Lock; 0
  // for keys without one.
  virtual int32_t GetKeyAsChar(int32_t key) const = 0;
  virtual void Reset() = 0;
  virtual void EndReleaseWait() = 0;
  // Remote keyboards only: reset, then the state of every whole 12-byte
  // `PackedKeyState` entry.
  virtual void ImportKeyStates(const void* data, int32_t size) = 0;
  // Polled keyboards only: every key with a non-zero record, packed into
  // one process-wide buffer valid until the next export; (null, 0) when
  // there is none.
  virtual void ExportKeyStates(const void*& data, int32_t& size) = 0;
  // The keys the last update recorded as changed; false when none.
  virtual bool GetChanges(KeyCodeList& codes, KeyStateList& states) const = 0;
  // Clears every record, then sets states[i] as the record of codes[i].
  virtual void ApplyChanges(const KeyCodeList& codes, const KeyStateList& states) = 0;
  // The key that stops replay playback; Escape by default.
  virtual void SetInterruptKey(int32_t key) = 0;
  virtual int32_t GetInterruptKey() const = 0;
};

class KeyboardImp : public Keyboard {
 public:
  static constexpr const char* kScriptClassName = "KeyboardImp";
  // Updates a release wait may skip before it gives up.
  static constexpr int32_t kReleaseWaitLimit = 120;

  explicit KeyboardImp(bool remote);
  ~KeyboardImp() override;

  void PushToScript(lua_State* state) override;
  const char* GetClassName() const override;
  uint32_t GetSize() const override;

  void Update() override;
  bool IsPressed(int32_t key) const override;
  bool IsTriggered(int32_t key) const override;
  bool IsDown(int32_t key) const override;
  bool IsUp(int32_t key) const override;
  bool AnyKey() const override;
  bool GetPressed(int32_t& key) const override;
  bool GetTriggered(int32_t& key) const override;
  int32_t GetKeyAsChar(int32_t key) const override;
  void Reset() override;
  void EndReleaseWait() override;
  void ImportKeyStates(const void* data, int32_t size) override;
  void ExportKeyStates(const void*& data, int32_t& size) override;
  bool GetChanges(KeyCodeList& codes, KeyStateList& states) const override;
  void ApplyChanges(const KeyCodeList& codes, const KeyStateList& states) override;
  void SetInterruptKey(int32_t key) override { interruptKey_ = key; }
  int32_t GetInterruptKey() const override { return interruptKey_; }

  bool IsRemote() const { return remote_ != 0; }
  bool IsWaitingForRelease() const { return releaseWait_; }

 private:
  // The record of a key id, or null for an id outside 0..195.
  const KeyState* Find(int32_t key) const;
  void ClearRecords();

  KeyState keys_[256];  // by virtual-key code
  int32_t remote_;
  KeyCodeList changedCodes_;
  KeyStateList changedStates_;
  int32_t interruptKey_ = kKeyEscape;
  int32_t releaseWaitCounter_ = 0;
  bool releaseWait_ = true;
};

// A new polled keyboard, holding one reference; it also becomes the
// keyboard GetKeyboard returns.
Core::SmartPointer<Keyboard> CreateKeyboard();
// A new remote keyboard, holding one reference; registered nowhere.
Core::SmartPointer<Keyboard> CreateRemoteKeyboard();
// The last polled keyboard created that is still alive, or null.
Core::SmartPointer<Keyboard> GetKeyboard();

}  // namespace Input
