// Mouse state for a frame-based game.
//
// Once per frame `Update` reads the cursor and the left, middle and right
// buttons; each button keeps the keyboard's per-key record. Positions reach
// the game in client coordinates with the origin at the bottom-left of the
// window, the renderer's screen space. A remote mouse is fed with 28-byte
// snapshots by the network layer; replays record and apply change lists.
// After a `Reset` a polled mouse ignores input until the buttons are let
// go.
#pragma once
#include <cstdint>

#include "core/Core_Object.h"
#include "input/Input_Keys.h"
#include "math/Math_Vector2D.h"
#include "platform/PAL_Window.h"

namespace Input {

enum MouseButton : int32_t { kMouseLeft = 0, kMouseMiddle = 1, kMouseRight = 2 };

// The whole state a remote mouse receives: 28 bytes, integers
// little-endian.
struct MouseSnapshot {
  KeyState left;
  KeyState middle;
  KeyState right;
  uint8_t reserved0;
  uint8_t x[4];  // client coordinates, origin at the bottom-left
  uint8_t y[4];
  uint8_t inWindow;
  uint8_t moved;
  uint8_t cursorVisible;
  uint8_t reserved1;

  int32_t GetX() const;
  int32_t GetY() const;
  void SetPosition(int32_t px, int32_t py);
};
static_assert(sizeof(MouseSnapshot) == 28, "MouseSnapshot is a 28-byte wire record");

// What a replay keeps of the cursor per frame (screen coordinates; after
// an update last and current are the same point).
struct MouseChangeRecord {
  int32_t lastX = 0;
  int32_t lastY = 0;
  bool moved = false;
  int32_t x = 0;
  int32_t y = 0;
};

class Mouse : public Core::Object {
 public:
  ~Mouse() override = 0;

  virtual void Update() = 0;
  // Moves the cursor to a client point (origin bottom-left).
  virtual void SetPosition(int32_t x, int32_t y) = 0;
  virtual Math::Vector2D GetPosition() const = 0;
  // Client coordinates, origin bottom-left, clamped to the client area.
  virtual void GetPosition(int32_t& x, int32_t& y) const = 0;
  virtual int32_t GetPositionX() const = 0;
  virtual int32_t GetPositionY() const = 0;
  virtual bool IsInWindow() const = 0;
  virtual bool IsMoved() const = 0;
  // Buttons 0 left, 1 middle, 2 right; any other number gives false.
  virtual bool IsPressed(int32_t button) const = 0;
  virtual bool IsTriggered(int32_t button) const = 0;
  virtual bool IsDown(int32_t button) const = 0;
  virtual bool IsUp(int32_t button) const = 0;
  virtual void ShowCursor(bool show) = 0;
  virtual bool IsCursorVisible() const = 0;
  // The window whose client area positions are measured in.
  virtual void SetWindow(PAL::WindowHandle window) = 0;
  virtual PAL::WindowHandle GetWindow() const = 0;
  virtual void Reset() = 0;
  // Remote mice only; exactly 28 bytes.
  virtual void ImportSnapshot(const void* data, int32_t size) = 0;
  // Polled mice only: the snapshot, valid until the next export.
  virtual void ExportSnapshot(const void*& data, int32_t& size) = 0;
  // Always fills the record; true when a button changed or the cursor
  // moved (the lists are filled only in the first case).
  virtual bool GetChanges(MouseChangeRecord& record, KeyCodeList& buttons, KeyStateList& states) const = 0;
  virtual void ApplyChanges(const MouseChangeRecord& record, const KeyCodeList& buttons,
                            const KeyStateList& states) = 0;
};

class MouseImp : public Mouse {
 public:
  static constexpr const char* kScriptClassName = "MouseImp";

  explicit MouseImp(bool remote);
  ~MouseImp() override;

  void PushToScript(lua_State* state) override;
  const char* GetClassName() const override;
  uint32_t GetSize() const override;

  void Update() override;
  void SetPosition(int32_t x, int32_t y) override;
  Math::Vector2D GetPosition() const override;
  void GetPosition(int32_t& x, int32_t& y) const override;
  int32_t GetPositionX() const override;
  int32_t GetPositionY() const override;
  bool IsInWindow() const override;
  bool IsMoved() const override { return moved_; }
  bool IsPressed(int32_t button) const override;
  bool IsTriggered(int32_t button) const override;
  bool IsDown(int32_t button) const override;
  bool IsUp(int32_t button) const override;
  void ShowCursor(bool show) override;
  bool IsCursorVisible() const override;
  void SetWindow(PAL::WindowHandle window) override;
  PAL::WindowHandle GetWindow() const override;
  void Reset() override;
  void ImportSnapshot(const void* data, int32_t size) override;
  void ExportSnapshot(const void*& data, int32_t& size) override;
  bool GetChanges(MouseChangeRecord& record, KeyCodeList& buttons, KeyStateList& states) const override;
  void ApplyChanges(const MouseChangeRecord& record, const KeyCodeList& buttons,
                    const KeyStateList& states) override;

  bool IsRemote() const { return remote_ != 0; }
  bool IsWaitingForRelease() const { return releaseWait_; }

 private:
  const KeyState* Find(int32_t button) const;
  bool AnyButtonDown() const;

  MouseSnapshot snapshot_;
  KeyState buttons_[3];  // left, middle, right
  int32_t remote_;
  int32_t lastX_ = 0;  // screen coordinates
  int32_t lastY_ = 0;
  PAL::WindowHandle window_ = nullptr;
  bool releaseWait_ = true;
  bool moved_ = false;
  int32_t currentX_ = 0;  // screen coordinates
  int32_t currentY_ = 0;
  KeyCodeList changedButtons_;
  KeyStateList changedStates_;
};

// A new polled mouse, holding one reference; it also becomes the mouse
// GetMouse returns.
Core::SmartPointer<Mouse> CreateMouse();
// A new remote mouse, holding one reference.
Core::SmartPointer<Mouse> CreateRemoteMouse();
// The last polled mouse created that is still alive, or null.
Core::SmartPointer<Mouse> GetMouse();

}  // namespace Input
