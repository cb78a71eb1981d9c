/*
 * Tracks the cursor in screen coordinates plus three button records. A polled mouse fills them in
 * Update; a remote one fills them from imported 28-byte snapshots or replayed change lists.
 * Position queries convert the stored screen point through the window's client area into picture
 * pixels, then flip y so the origin is bottom-left; remote mice answer from the snapshot instead.
 * Update keeps this point and the previous update's point for IsMoved and GetChanges, and it
 * collects changed buttons for replay. Reset starts a release wait that skips updates while a
 * button is held.
 */
#include "input/Internal_Mouse.h"

#include <cstring>

#include "platform/PAL_Keys.h"

namespace Input {

namespace {

// Holds no reference; the destructor clears it when that mouse goes.
MouseImp* g_mouse = nullptr;

// Virtual-key codes of the left, middle and right buttons.
constexpr int32_t kButtonCodes[3] = {1, 4, 2};

// The cursor position the release-wait check saw last: one value for the
// whole process, shared by every mouse, taken from the first check.
struct WaitPosition {
  // False until the first release-wait check in the process stores a point.
  bool known = false;
  int32_t x = 0;
  int32_t y = 0;
};
WaitPosition g_waitPosition;

int32_t ReadLE32(const uint8_t* b) {
  // Assembles the bytes least significant first, whatever the host order: bytes 2C 01 00 00 read
  // as 300.
  return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                              (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24));
}

void WriteLE32(uint8_t* b, int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  b[0] = static_cast<uint8_t>(v);
  b[1] = static_cast<uint8_t>(v >> 8);
  b[2] = static_cast<uint8_t>(v >> 16);
  b[3] = static_cast<uint8_t>(v >> 24);
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Positions are the game's: pixels of the picture it draws. That is the
// client area itself, except in full screen on a screen of another size,
// where the window shows the picture scaled and centred between bars.
void PictureSize(PAL::WindowHandle handle, int32_t* w, int32_t* h) {
  // A window the platform layer does not know as its own is measured by its bare client size.
  if (const PAL::Window* window = PAL::Window::FromHandle(handle)) {
    window->GetPictureSize(w, h);
  } else {
    PAL::GetClientSize(handle, w, h);
  }
}

// The picture's size, and the screen point (sx, sy) in picture pixels
// (top-left origin).
void ScreenToPicture(PAL::WindowHandle handle, int32_t sx, int32_t sy, int32_t* w, int32_t* h, int32_t* x,
                     int32_t* y) {
  PictureSize(handle, w, h);
  *x = sx;
  *y = sy;
  PAL::ScreenToClient(handle, x, y);
  if (const PAL::Window* window = PAL::Window::FromHandle(handle)) window->ClientToPicture(x, y);
}

}  // namespace

int32_t MouseSnapshot::GetX() const { return ReadLE32(x); }
int32_t MouseSnapshot::GetY() const { return ReadLE32(y); }
void MouseSnapshot::SetPosition(int32_t px, int32_t py) {
  WriteLE32(x, px);
  WriteLE32(y, py);
}

Mouse::~Mouse() = default;

// Reads the cursor now so that currentX_ holds a real screen point before the first Update; lastX_
// stays 0.
MouseImp::MouseImp(bool remote) : remote_(remote ? 1 : 0) {
  std::memset(&snapshot_, 0, sizeof snapshot_);
  std::memset(buttons_, 0, sizeof buttons_);
  PAL::GetCursorScreenPosition(&currentX_, &currentY_);
}

MouseImp::~MouseImp() {
  if (g_mouse == this) g_mouse = nullptr;
}

void MouseImp::PushToScript(lua_State* state) { Core::PushObjectToScript(state, this, kScriptClassName); }
const char* MouseImp::GetClassName() const { return kScriptClassName; }
uint32_t MouseImp::GetSize() const { return sizeof(MouseImp); }

const KeyState* MouseImp::Find(int32_t button) const {
  if (button < 0 || button > 2) return nullptr;
  return &buttons_[button];
}

// Reads the live button state from the system, not the stored records, which are not updated
// during a release wait.
bool MouseImp::AnyButtonDown() const {
  for (int32_t code : kButtonCodes) {
    if (PAL::IsKeyDownAsync(code)) return true;
  }
  return false;
}

void MouseImp::Update() {
  if (remote_) return;

  if (releaseWait_) {
    // The position compared is the one Reset (or the last normal update)
    // read; it is not read again while waiting.
    if (!g_waitPosition.known) {
      // The first check in the process stores the current point, so that check cannot count as
      // movement.
      g_waitPosition = {true, currentX_, currentY_};
    }
    // currentX_ is not refreshed while waiting, so a later check finds a difference only when
    // another mouse's check stored a different point in between.
    const bool differs = g_waitPosition.x != currentX_ || g_waitPosition.y != currentY_;
    g_waitPosition.x = currentX_;
    g_waitPosition.y = currentY_;
    if (differs || AnyButtonDown()) return;
    // The rest of this update runs normally, so the update that ends the wait also reads the
    // cursor and buttons.
    releaseWait_ = false;
  }

  changedButtons_.clear();
  changedStates_.clear();

  PAL::GetCursorScreenPosition(&currentX_, &currentY_);
  // Movement is measured against the point stored by the previous normal update or by Reset.
  moved_ = currentX_ != lastX_ || currentY_ != lastY_;
  lastX_ = currentX_;
  lastY_ = currentY_;

  for (int32_t b = 0; b < 3; ++b) {
    if (ApplyPolledState(buttons_[b], PAL::IsKeyDownAsync(kButtonCodes[b]))) {
      changedButtons_.push_back(static_cast<uint8_t>(b));
      changedStates_.push_back(buttons_[b]);
    }
  }
}

void MouseImp::SetPosition(int32_t x, int32_t y) {
  if (!window_) return;
  int32_t w = 0, h = 0;
  PictureSize(window_, &w, &h);
  // Flips y from a bottom-left origin to top-left rows: with a picture 600 high, y = 0 becomes row
  // 599.
  int32_t clientX = x, clientY = h - 1 - y;
  if (const PAL::Window* window = PAL::Window::FromHandle(window_)) window->PictureToClient(&clientX, &clientY);
  PAL::SetCursorClientPosition(window_, clientX, clientY);
  int32_t sx = clientX, sy = clientY;
  PAL::ClientToScreen(window_, &sx, &sy);
  // Stored at once so that position queries see the new point before the next Update reads the
  // cursor.
  currentX_ = sx;
  currentY_ = sy;
}

void MouseImp::GetPosition(int32_t& x, int32_t& y) const {
  if (remote_) {
    x = snapshot_.GetX();
    y = snapshot_.GetY();
    return;
  }
  if (!window_) {
    x = 0;
    y = 0;
    return;
  }
  int32_t w = 0, h = 0, cx = 0, cy = 0;
  ScreenToPicture(window_, currentX_, currentY_, &w, &h, &cx, &cy);
  // A zero-sized client area clamps to 0 rather than to -1.
  x = Clamp(cx, 0, w > 0 ? w - 1 : 0);
  // Worked case for an 800 by 600 picture: cy = 0, the top row, gives y = 599; on the line above,
  // cx = 900 clamps to 799.
  y = Clamp(h - 1 - cy, 0, h > 0 ? h - 1 : 0);
}

Math::Vector2D MouseImp::GetPosition() const {
  int32_t x = 0, y = 0;
  GetPosition(x, y);
  return Math::Vector2D(static_cast<float>(x), static_cast<float>(y));
}

int32_t MouseImp::GetPositionX() const {
  int32_t x = 0, y = 0;
  GetPosition(x, y);
  return x;
}

int32_t MouseImp::GetPositionY() const {
  int32_t x = 0, y = 0;
  GetPosition(x, y);
  return y;
}

bool MouseImp::IsInWindow() const {
  if (remote_) return snapshot_.inWindow != 0;
  if (!window_) return false;
  int32_t w = 0, h = 0, cx = 0, cy = 0;
  ScreenToPicture(window_, currentX_, currentY_, &w, &h, &cx, &cy);
  // The window system keeps the last position it saw inside the window
  // after the cursor leaves, so leaving is asked for separately.
  return cx >= 0 && cy >= 0 && cx < w && cy < h && PAL::IsCursorOverWindow(window_);
}

bool MouseImp::IsPressed(int32_t button) const {
  const KeyState* s = Find(button);
  return s && s->pressed;
}
bool MouseImp::IsTriggered(int32_t button) const {
  const KeyState* s = Find(button);
  return s && s->triggered;
}
bool MouseImp::IsDown(int32_t button) const {
  const KeyState* s = Find(button);
  return s && s->down;
}
bool MouseImp::IsUp(int32_t button) const {
  const KeyState* s = Find(button);
  return s && s->up;
}

void MouseImp::ShowCursor(bool show) {
  if (remote_) return;
  // The display counter may have been moved by others: repeat until the
  // cursor is in the asked state.
  if (show) {
    // The cursor counts as shown while the returned count is 0 or more, so showing loops until the
    // count reaches 0 and hiding loops until it falls below 0.
    while (PAL::ShowCursor(true) < 0) {
    }
  } else {
    while (PAL::ShowCursor(false) >= 0) {
    }
  }
}

bool MouseImp::IsCursorVisible() const {
  if (remote_) return snapshot_.cursorVisible != 0;
  return PAL::IsCursorShowing();
}

void MouseImp::SetWindow(PAL::WindowHandle window) {
  if (remote_) return;
  window_ = window;
}

PAL::WindowHandle MouseImp::GetWindow() const { return remote_ ? nullptr : window_; }

void MouseImp::Reset() {
  // A remote mouse keeps whatever the last snapshot or change list set.
  if (remote_) return;
  moved_ = false;
  // Taking the current point as the last one means the first update after the wait reports
  // movement only for a real move.
  PAL::GetCursorScreenPosition(&currentX_, &currentY_);
  lastX_ = currentX_;
  lastY_ = currentY_;
  std::memset(buttons_, 0, sizeof buttons_);
  releaseWait_ = true;
}

void MouseImp::ImportSnapshot(const void* data, int32_t size) {
  // Any size other than exactly sizeof(MouseSnapshot) is ignored, and the previous snapshot stays.
  if (!remote_ || !data || size != static_cast<int32_t>(sizeof(MouseSnapshot))) return;
  std::memcpy(&snapshot_, data, sizeof snapshot_);
  moved_ = snapshot_.moved != 0;
  buttons_[0] = snapshot_.left;
  buttons_[1] = snapshot_.middle;
  buttons_[2] = snapshot_.right;
}

void MouseImp::ExportSnapshot(const void*& data, int32_t& size) {
  data = nullptr;
  size = 0;
  if (remote_) return;
  // The snapshot is rebuilt from live state on each call, and the returned pointer is snapshot_
  // itself, so its contents change with the next export.
  snapshot_.left = buttons_[0];
  snapshot_.middle = buttons_[1];
  snapshot_.right = buttons_[2];
  snapshot_.cursorVisible = IsCursorVisible() ? 1 : 0;
  snapshot_.inWindow = IsInWindow() ? 1 : 0;
  snapshot_.moved = moved_ ? 1 : 0;
  int32_t x = 0, y = 0;
  GetPosition(x, y);
  snapshot_.SetPosition(x, y);
  data = &snapshot_;
  size = static_cast<int32_t>(sizeof snapshot_);
}

bool MouseImp::GetChanges(MouseChangeRecord& record, KeyCodeList& buttons, KeyStateList& states) const {
  record.lastX = lastX_;
  record.lastY = lastY_;
  record.moved = moved_;
  record.x = currentX_;
  record.y = currentY_;
  // With no button change, the result is only whether the cursor moved, and the lists are left as
  // the caller passed them.
  if (changedButtons_.empty()) return moved_;
  buttons = changedButtons_;
  states = changedStates_;
  return true;
}

void MouseImp::ApplyChanges(const MouseChangeRecord& record, const KeyCodeList& buttons,
                            const KeyStateList& states) {
  // moved_ is recomputed from the record against this mouse's own last point; record.moved is not
  // read.
  moved_ = record.x != lastX_ || record.y != lastY_;
  currentX_ = lastX_ = record.x;
  currentY_ = lastY_ = record.y;
  std::memset(buttons_, 0, sizeof buttons_);
  const size_t n = buttons.size() < states.size() ? buttons.size() : states.size();
  for (size_t i = 0; i < n; ++i) {
    // Indices beyond the three buttons are skipped, and any button absent from the lists ends up
    // released.
    if (buttons[i] <= 2) buttons_[buttons[i]] = states[i];
  }
}

Core::SmartPointer<Mouse> CreateMouse() {
  MouseImp* mouse = new ("Internal_Mouse", __LINE__) MouseImp(false);
  g_mouse = mouse;
  return Core::SmartPointer<Mouse>(mouse);
}

Core::SmartPointer<Mouse> CreateRemoteMouse() {
  return Core::SmartPointer<Mouse>(new ("Internal_Mouse", __LINE__) MouseImp(true));
}

// Wraps the bare pointer, which is null when no polled mouse has been created or the registered
// one has been destroyed.
Core::SmartPointer<Mouse> GetMouse() { return Core::SmartPointer<Mouse>(g_mouse); }

}  // namespace Input
